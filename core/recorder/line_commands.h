#pragma once

namespace kelvane::core {

class CoreState;
class Device;
struct ALineProInfo;
struct Settings;

// A line's edited properties into its row, once they are stored in
// linepro.ini: a changed client code goes to the message server, then the
// row takes the properties, the maximum length in seconds, the effective
// start mode and the display name (the trimmed line name, else "Channel
// %d"). A channel outside the table is left alone.
void UpdateLineProperties(CoreState& state, Device& device, int c, ALineProInfo line);

// Publishes edited settings and gives every channel the start mode they
// make effective (a line whose own mode says so follows the global one);
// with AppFuncType 1 every line stays manual.
void ApplySettings(CoreState& state, Settings settings);

// The message server's set-up at start: the library, the channel count and
// every channel's client code.
void SetUpMessageServer(CoreState& state, Device& device);
// The channel count and every channel's client code, once the channels are
// known.
void SetMessageChannels(CoreState& state, Device& device);

}  // namespace kelvane::core
