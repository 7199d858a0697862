#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boxsim/caller_id.h"

namespace kelvane::boxsim {

// What one channel of a box does over time: a list of steps that the box
// plays out on its own schedule. Every control step goes out as one record
// (with the box's next sequence number) and updates the line state the box
// reports in its status blocks.
class Script {
 public:
  struct Step {
    enum class Kind { kControl, kPause, kNote, kBoardInfo, kDropLink };
    Kind kind = Kind::kControl;
    std::uint8_t command = 0;
    std::int32_t param = 0;
    std::vector<std::uint8_t> data;  // control data, at most 152 bytes
    int pause_ms = 0;
    std::string session;  // call note
    std::string note;
  };

  // `count` rings with a rising count (1, 2, ...), each followed by a ring
  // pause record after `on_ms` and a wait of `off_ms`.
  Script& ring(int count, int on_ms = 1000, int off_ms = 4000);
  // Ringing ended without an answer.
  Script& ring_end();
  // FSK caller ID, split over `parts` records (to test collection across datagrams).
  Script& caller_id_fsk(const FskCallerId& cid, int parts = 1);
  // Raw caller-ID data bytes in one record.
  Script& caller_id_data(std::span<const std::uint8_t> bytes);
  // DTMF digits, one record each, `gap_ms` apart: a DTMF caller ID before the
  // call is answered, keys after.
  Script& dtmf(std::string_view digits, int gap_ms = 80);
  Script& off_hook();
  Script& on_hook();
  Script& offline();
  // Voice on, `ms` of talk, voice off.
  Script& voice(int ms);
  Script& voice_on();
  Script& voice_off();
  Script& polarity_reversal();
  Script& pause(int ms);
  // A 700-byte call-log note for this channel.
  Script& note(std::string session, std::string text);
  Script& board_info();
  // The box drops the link (command 12) and ends its session.
  Script& drop_link();
  // Any other control record for this channel.
  Script& control(std::uint8_t command, std::int32_t param = 0,
                  std::span<const std::uint8_t> data = {});

  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

}  // namespace kelvane::boxsim
