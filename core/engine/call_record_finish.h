#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/model/call_log_info.h"
#include "core/model/channel_table.h"

namespace kelvane::core {

struct EngineContext;

// Writes the call record of the channel's current call or recording: checks
// the minimum length, renames the file with the number, writes the record
// log line and stores the record.
void FinishCallRecord(EngineContext& ctx, int c, bool missed, bool outbound_failed);

// Stops channel c's recording (waiting for its file to close), stamps the
// stop time, files the call record and clears the channel's recording data.
// A channel out of range is left alone.
void StopAndFileRecording(EngineContext& ctx, int c);

// A note the box sent for a session: kept on the channel while that session
// records, else stored into the finished record. 0 done, -1 not (or a
// channel outside the table).
int ApplyDeviceCallNote(EngineContext& ctx, int c, std::string_view session_id,
                        std::string_view note);

// The 268-byte call-information block handed to the device library.
inline constexpr std::size_t kCallInfoBlockSize = 268;
std::array<std::uint8_t, kCallInfoBlockSize> BuildCallInfoBlock(const ACallLogInfo& record,
                                                                DateTime first_ring);

}  // namespace kelvane::core
