#pragma once

#include <filesystem>
#include <mutex>
#include <span>
#include <system_error>

#include "core/model/board_table.h"
#include "core/model/channel_table.h"

namespace kelvane::platform {
class IniFile;
}

namespace kelvane::core {

// The line properties of channel index `ch` from linepro.ini (section
// "Line<ch+1>"), with the defaults for missing keys. A MaxRecfileLen that is
// not an "hh:nn:ss" time limits the line to the default 3 h.
ALineProInfo ReadLineProperties(const platform::IniFile& linepro, int ch);
// The working time of box index `board` from devpro.ini ("Board<board+1>").
ABoardPro ReadBoardProperties(const platform::IniFile& devpro, int board);

// Writes the line properties of channel index `ch` into its section. The
// start-mode dependent keys are written only with their mode (PolarityEnable
// with mode 0, RecStartKey and RecStopKey with mode 1, WPRecStopKey with
// mode 4) and otherwise keep what the file held. All keys or none: a value
// holding CR, LF or NUL is refused with std::errc::invalid_argument.
// A value in surrounding quotes is stored so that it reads back with them.
std::error_code WriteLineProperties(platform::IniFile& linepro, int ch, const ALineProInfo& line);
// Writes LineName, AgentID, AgentName and Comment of lines[i] into the
// section of channel index i, in one rewrite; every other key is kept. All
// or nothing, with the same refusals and quoting as above.
std::error_code WriteLineSeats(platform::IniFile& linepro, std::span<const ALineProInfo> lines);
// Writes the working time of box index `board` into its section.
std::error_code WriteBoardProperties(platform::IniFile& devpro, int board, const ABoardPro& pro);

// Fill channels 0 .. ChannelCount-1 and boxes 0 .. BoardCount-1 from the
// files (System/linepro.ini, System/devpro.ini); a missing file or section
// gives the defaults. Rows are written under `table_lock`.
void LoadLineProperties(const std::filesystem::path& linepro_ini, ChannelTableData& table,
                        std::mutex& table_lock);
void LoadBoardProperties(const std::filesystem::path& devpro_ini, BoardTableData& table,
                         std::mutex& table_lock);

}  // namespace kelvane::core
