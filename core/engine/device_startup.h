#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/model/board_table.h"

namespace kelvane::core {

class CoreState;
struct EngineContext;

// Reads the line and box properties into the tables (run by InitDevices
// after the boxes are known).
using PropertyLoader = std::function<void(CoreState& state)>;

// The line properties (System/linepro.ini) and box working times
// (System/devpro.ini) into the tables; the loader InitDevices runs.
void LoadDeviceProperties(CoreState& state);

// How the device library started.
enum class DeviceStart {
  Running,  // with channels
  NoBox,    // "tavo.ini" names no box: nothing to start yet
  Failed,   // it did not start (its error is logged) or gave no channel
};

// Starts the device library and fills the box and channel tables: boxes
// first, then their comments and the line and box properties, then every
// channel opened and idle. ChannelCount stays 0 when the library fails;
// when the file names no box, that is logged instead of the library's error.
// Its log lines are read from the language file of [CommonInfo] LangName,
// or of `fallback_language` while none is chosen (the language the program
// runs in then), since no language is loaded yet at the first start.
DeviceStart InitDevices(EngineContext& ctx, const PropertyLoader& load_properties,
                        std::string_view fallback_language = {});

// Starts the message-server listeners that are enabled.
void StartMessageServers(EngineContext& ctx);

// Each box's comment from "tavo.ini" [Network] Comment<n>.
void LoadDeviceComments(CoreState& state);

// The box holding channel `c` (the caller holds ChannelTableLock or is the
// only writer): its name, '' when none; its index, -1 when none.
std::string BoardNameOfChannel(const BoardTableData& boards, int c);
int BoardIndexOfChannel(const BoardTableData& boards, int c);

// BoardConnected of every channel of box `board`.
void SetBoardChannelsConnected(CoreState& state, int board, bool connected);

// Ends every running recording and writes its call record; the records are
// stored together, all of them before this returns.
void StopAllRecordings(EngineContext& ctx);

// The core's last step at exit: `stop_web_server` must return only when no
// other thread uses the core any more.
void EngineShutdown(EngineContext& ctx, const std::function<void()>& stop_web_server);

}  // namespace kelvane::core
