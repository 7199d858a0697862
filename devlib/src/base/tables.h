#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/ring_fifo.h"

namespace kelvane::tavolink {

struct TavoConfig;

inline constexpr int kMaxBoards = 100;
inline constexpr int kMaxChannels = 960;
inline constexpr int kMaxBoardChannels = 32;
inline constexpr std::size_t kTakeVoiceUnits = 1600;

// Link states of a box.
enum LinkState : int {
  kLinkIdle = 1,
  kLinkConnect = 2,
  kLinkLoginSent = 3,
  kLinkOnline = 4,
  kLinkRetryWait = 5,
  kLinkLogoutRequested = 6,
  kLinkLogoutSent = 7,
  kLinkWaitRequest = 9,
};

// A text field that threads share: read and written whole under a short lock.
class SharedText {
 public:
  std::string get() const;
  void set(std::string_view text);
  // Replaces the text and returns the one it held, in one step.
  std::string exchange(std::string_view text);

 private:
  mutable std::mutex lock_;
  std::string text_;
};

// The record of one box. Numbers are atomics, since the receive threads, the
// supervisor and the host's thread all touch them; texts are SharedText.
struct board_entry {
  void reset();

  std::atomic<int> channel_count{0};
  SharedText serial;
  SharedText status_nibbles;  // one 4-bit status per channel, from the login reply
  std::array<std::atomic<std::uint8_t>, 2> version{};
  // Written by the configuration loader before any thread starts.
  std::array<std::uint8_t, kMaxBoardChannels> channel_types{};
  SharedText configured_address;
  SharedText current_address;  // dotted address where commands go
  std::atomic<int> box_port{0};
  std::atomic<int> receive_error{0};
  std::atomic<int> first_channel{0};
  std::atomic<int> local_port{0};
  std::atomic<int> last_sequence{-1};
  std::atomic<std::uint32_t> state_tick{0};
  std::atomic<std::uint32_t> last_heard{0};
  std::atomic<std::uint32_t> last_status_request{0};
  std::atomic<int> link_state{kLinkIdle};
  std::atomic<int> status_channel_count{0};
  std::atomic<int> box_value1{0};
  std::atomic<int> box_value2{0};
  std::atomic<int> enabled{1};
  SharedText holder_address;
  std::atomic<int> holder_port{0};
};

// The record of one line.
struct channel_entry {
  void reset(int index);

  std::atomic<int> open{0};
  std::atomic<int> board{0};
  std::atomic<int> index_in_board{0};
  // Created by tq_init for the channels in use, freed by tq_release after every
  // thread that feeds it has stopped.
  std::unique_ptr<word_fifo> take_voice;
  std::atomic<int> take_voice_on{0};
  std::atomic<int> type{0};
  std::atomic<int> index_in_type{0};
  std::atomic<int> line_state{4};
  std::atomic<int> vox_state{0};
  std::atomic<int> level{0};
  std::atomic<int> hook_state{0};
  std::atomic<int> call_state{11};
  std::atomic<int> offered_ring_threshold{2};
  std::atomic<int> tts_state{1};
  SharedText tts_text;
  std::atomic<int> country{86};
  std::atomic<int> channel_flag{0};
  std::atomic<int> status_value{0};
  std::atomic<int> channel_number{0};
  SharedText line_name;
  SharedText agent_name;
  // Record-start watchdog: voice seen, tick, retries.
  std::atomic<int> watchdog_voice_seen{0};
  std::atomic<std::uint32_t> watchdog_tick{0};
  std::atomic<int> watchdog_retries{0};
  // Mobile values: status byte, SIM flag, SIM present, last SMS reference.
  std::atomic<int> mobile_status{0};
  std::atomic<int> sim_flag{0};
  std::atomic<int> sim_present{0};
  std::atomic<int> last_sms_reference{0};
};

// The per-channel level curve: entry i is the truncation of (i - 127) * 0.26,
// with entries 127 and 128 at 0. It is the same for every channel.
const std::array<int, 256>& level_curve();

// The board and channel tables with their counts.
class Tables {
 public:
  std::array<board_entry, kMaxBoards> boards;
  std::array<channel_entry, kMaxChannels> channels;
  std::atomic<int> board_count{0};
  std::atomic<int> channel_count{0};
  std::atomic<int> record_channel_count{0};
  std::atomic<int> trunk_channel_count{0};
  std::atomic<int> mobile_channel_count{0};

  // Every record to its initial values, counts 0, take-voice FIFOs freed.
  void reset();
  // The board table, channel types and counts from the configuration.
  void build(const TavoConfig& config);
  // Gives the channels consecutive global indexes across the boxes and sets
  // their start states; the channel count becomes the number numbered.
  void number_channels();
  // Take-voice FIFOs for the channels counted (a channel whose FIFO cannot be
  // allocated goes without one).
  void create_take_voice_fifos();
  void free_take_voice_fifos();
};

}  // namespace kelvane::tavolink
