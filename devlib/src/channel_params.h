#pragma once

namespace kelvane::tavolink {

class Instance;

// The board and channel parameter exports (codes TQ_BDPARAM_ and
// TQ_CHPARAM_). Board and channel indexes are checked against 0 and the
// count. Writes that concern the box queue its command; a box that is
// offline then loses it at send time.
int get_board_param(Instance& instance, int board, int code, void* out);
int set_board_param(Instance& instance, int board, int code, const void* value);
int get_channel_param(Instance& instance, int channel, int code, void* out);
int set_channel_param(Instance& instance, int channel, int code, const void* value);

}  // namespace kelvane::tavolink
