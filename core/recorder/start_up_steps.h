#pragma once

#include <string_view>

#include "core/model/channel_table.h"

namespace kelvane::core {

class CoreState;

// The steps of the recorder's start that only set the state up.

// The log's start lines: the date, the start text and the program's path;
// then the number of boxes and channels.
void LogStartLines(CoreState& state, std::string_view program_path, DateTime now);
// The second of them alone.
void LogDeployedDevices(CoreState& state);

// Without the web feature the web server does not run.
void ApplyFeatureSwitches(CoreState& state);

// The mail template a new installation starts with, unless the settings
// hold one or a template file exists (even an empty one).
void LoadDefaultMailTemplate(CoreState& state);

// The single-function program (AppFuncType 1) runs without local login,
// session IDs to the boxes, the boxes' web lock, the DTMF length limit and
// the message server, and records no line by itself: every line is manual
// and may not record. In memory only.
void ApplyAppFuncType(CoreState& state);

}  // namespace kelvane::core
