/*
 * Holds the shared state of boxes and lines and fills it from the configuration. reset() wipes
 * everything, so it comes before build(), which copies box settings and channel types.
 * number_channels() then walks the boxes by the counts and types that build() stored, and
 * create_take_voice_fifos() relies on the channel count that results. Fields are atomics or locked
 * texts, so a single field is read whole, but a record is not updated as one unit.
 */
#include "base/tables.h"

#include <algorithm>

#include "base/tavo_config.h"
#include "tavolink.h"

namespace kelvane::tavolink {
namespace {

// A dotted IPv4 text: only digits and dots, at most 15 characters.
bool is_dotted_address(std::string_view text) {
  return !text.empty() && text.size() <= 15 && std::all_of(text.begin(), text.end(), [](char c) {
    return c == '.' || (c >= '0' && c <= '9');
  });
}

}  // namespace

std::string SharedText::get() const {
  std::lock_guard guard(lock_);
  return text_;
}

void SharedText::set(std::string_view text) {
  std::lock_guard guard(lock_);
  text_.assign(text);
}

std::string SharedText::exchange(std::string_view text) {
  std::lock_guard guard(lock_);
  // `old` starts as the new text, so one swap under the lock both stores it and brings out the
  // previous one.
  std::string old(text);
  old.swap(text_);
  return old;
}

void board_entry::reset() {
  channel_count = 0;
  serial.set({});
  status_nibbles.set({});
  for (auto& v : version)
    v = 0;
  channel_types.fill(0);
  configured_address.set({});
  current_address.set({});
  box_port = 0;
  receive_error = 0;
  first_channel = 0;
  local_port = 0;
  last_sequence = -1;
  state_tick = 0;
  last_heard = 0;
  last_status_request = 0;
  link_state = kLinkIdle;
  status_channel_count = 0;
  box_value1 = 0;
  box_value2 = 0;
  enabled = 1;
  holder_address.set({});
  holder_port = 0;
}

void channel_entry::reset(int index) {
  open = 0;
  board = 0;
  index_in_board = 0;
  // This frees the FIFO, so no thread may still be feeding or reading the channel when reset()
  // runs.
  take_voice.reset();
  take_voice_on = 0;
  type = 0;
  index_in_type = 0;
  line_state = TQ_CST_OFFLINE;
  vox_state = 0;
  level = 0;
  hook_state = 0;
  call_state = 11;
  offered_ring_threshold = 2;
  tts_state = 1;
  tts_text.set({});
  country = 86;
  channel_flag = 0;
  status_value = 0;
  // Channel numbers count from 1 while the table index counts from 0.
  channel_number = index + 1;
  line_name.set({});
  agent_name.set({});
  watchdog_voice_seen = 0;
  watchdog_tick = 0;
  watchdog_retries = 0;
  mobile_status = 0;
  sim_flag = 0;
  sim_present = 0;
  last_sms_reference = 0;
}

const std::array<int, 256>& level_curve() {
  static const std::array<int, 256> curve = [] {
    std::array<int, 256> c{};
    for (int i = 0; i < 256; ++i) {
      // The cast truncates toward zero: i = 0 gives -33.02 and so -33, i = 131 gives 1.04 and so
      // 1, i = 255 gives 33.28 and so 33.
      c[i] = (i == 127 || i == 128) ? 0 : static_cast<int>((i - 127) * 0.26);
    }
    return c;
  }();
  return curve;
}

void Tables::reset() {
  for (auto& b : boards)
    b.reset();
  for (int i = 0; i < kMaxChannels; ++i)
    channels[i].reset(i);
  board_count = 0;
  channel_count = 0;
  record_channel_count = 0;
  trunk_channel_count = 0;
  mobile_channel_count = 0;
}

void Tables::build(const TavoConfig& config) {
  int total = 0;
  const int count = static_cast<int>(config.boxes.size());
  for (int i = 0; i < count; ++i) {
    const BoxConfig& box = config.boxes[i];
    // The index is not checked here: the configuration may hold at most kMaxBoards boxes, each
    // with at most kMaxBoardChannels channels.
    board_entry& b = boards[i];
    b.configured_address.set(box.ip);
    // A host name leaves the current address empty; the name itself stays in configured_address.
    b.current_address.set(is_dotted_address(box.ip) ? box.ip : std::string());
    b.box_port = box.port;
    b.channel_count = box.channel_count;
    for (int m = 0; m < box.channel_count; ++m) {
      b.channel_types[m] = static_cast<std::uint8_t>(box.channel_types[m]);
      const int global = total + m;
      // Channels past kMaxChannels keep their type in the board record but get no channel record.
      if (global < kMaxChannels) {
        channels[global].type = box.channel_types[m];
        channels[global].offered_ring_threshold = config.offered_ring_count;
        channels[global].country = config.country_code;
      }
    }
    // Boxes with 8 and 4 channels start at 0 and 8, and the total becomes 12.
    b.first_channel = total;
    total += box.channel_count;
  }
  board_count = count;
  channel_count = std::min(total, kMaxChannels);
}

void Tables::number_channels() {
  int next = 0;
  int per_type[8] = {};
  record_channel_count = 0;
  trunk_channel_count = 0;
  mobile_channel_count = 0;
  const int boards_in_use = board_count;
  for (int b = 0; b < boards_in_use && next < kMaxChannels; ++b) {
    const int in_box = boards[b].channel_count;
    for (int i = 0; i < in_box && next < kMaxChannels; ++i, ++next) {
      channel_entry& ch = channels[next];
      ch.board = b;
      ch.index_in_board = i;
      ch.hook_state = 0;
      const int type = ch.type;
      if (type == TQ_CHTYPE_RECORD || type == TQ_CHTYPE_TRUNK) ch.line_state = TQ_CST_OFFLINE;
      if (type == TQ_CHTYPE_TRUNK) ch.call_state = 11;
      if (type == TQ_CHTYPE_MOBILE) {
        ch.line_state = TQ_CST_UNAVAILABLE;
        ch.sim_flag = 0;
      }
      // The index counts within one type across all boxes: types 1, 2, 1 get the indexes 0, 0, 1.
      if (type >= 0 && type < 8) ch.index_in_type = per_type[type]++;
      if (type == TQ_CHTYPE_RECORD) ++record_channel_count;
      if (type == TQ_CHTYPE_TRUNK) ++trunk_channel_count;
      if (type == TQ_CHTYPE_MOBILE) ++mobile_channel_count;
    }
  }
  channel_count = next;
}

void Tables::create_take_voice_fifos() {
  const int count = channel_count;
  for (int i = 0; i < count; ++i)
    channels[i].take_voice = word_fifo::create(kTakeVoiceUnits);
}

void Tables::free_take_voice_fifos() {
  // Walks the whole table and not just the counted channels, so no FIFO is left behind if the
  // count has changed since they were created.
  for (auto& ch : channels) {
    ch.take_voice_on = 0;
    ch.take_voice.reset();
  }
}

}  // namespace kelvane::tavolink
