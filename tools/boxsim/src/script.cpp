/*
 * Builds the list of steps for a simulated line; nothing is carried out here. Each method appends
 * to steps_ and returns the script, so calls can be chained, and larger actions such as ring and
 * voice are put together from control and pause steps. Time passes only in the pause steps.
 */
#include "boxsim/script.h"

#include <algorithm>

#include "boxsim/wire.h"

namespace kelvane::boxsim {

Script& Script::ring(int count, int on_ms, int off_ms) {
  // The ring number sent counts from 1. Each ring adds four steps and closes with the silent gap,
  // so anything chained after it waits off_ms first. A count of zero adds nothing.
  for (int n = 1; n <= count; ++n) {
    control(wire::box::kRing, n);
    pause(on_ms);
    control(wire::box::kRingOff);
    pause(off_ms);
  }
  return *this;
}

Script& Script::ring_end() {
  return control(wire::box::kRingEnd);
}

Script& Script::caller_id_fsk(const FskCallerId& cid, int parts) {
  const auto bytes = encode_fsk(cid);
  const std::size_t n =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(parts, 1)), 1, bytes.size());
  // Rounded up, so the last piece may be shorter: 10 bytes in 3 parts go out as 4, 4 and 2.
  // Rounding can also give fewer pieces than asked, as 10 bytes in 6 parts make five of 2.
  const std::size_t chunk = (bytes.size() + n - 1) / n;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t len = std::min(chunk, bytes.size() - at);
    caller_id_data(std::span(bytes).subspan(at, len));
  }
  return *this;
}

Script& Script::caller_id_data(std::span<const std::uint8_t> bytes) {
  // Bytes beyond one record are dropped, and param carries the length after that cut.
  const auto n = std::min(bytes.size(), wire::kRecordDataSize);
  return control(wire::box::kCallerIdData, static_cast<std::int32_t>(n), bytes.first(n));
}

Script& Script::dtmf(std::string_view digits, int gap_ms) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Gaps stand only between digits: "123" makes three control steps and two pauses.
    if (i > 0) pause(gap_ms);
    control(wire::box::kDtmf, static_cast<unsigned char>(digits[i]));
  }
  return *this;
}

Script& Script::off_hook() {
  return control(wire::box::kOffHook);
}
Script& Script::on_hook() {
  return control(wire::box::kOnHook);
}
Script& Script::offline() {
  return control(wire::box::kOffline);
}
Script& Script::voice(int ms) {
  return voice_on().pause(ms).voice_off();
}
Script& Script::voice_on() {
  return control(wire::box::kVoiceOn);
}
Script& Script::voice_off() {
  return control(wire::box::kVoiceOff);
}
Script& Script::polarity_reversal() {
  return control(wire::box::kPolarity);
}

Script& Script::pause(int ms) {
  Step s;
  s.kind = Step::Kind::kPause;
  s.pause_ms = std::max(ms, 0);
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::note(std::string session, std::string text) {
  Step s;
  s.kind = Step::Kind::kNote;
  s.session = std::move(session);
  s.note = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::board_info() {
  Step s;
  s.kind = Step::Kind::kBoardInfo;
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::drop_link() {
  Step s;
  s.kind = Step::Kind::kDropLink;
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::control(std::uint8_t command, std::int32_t param,
                        std::span<const std::uint8_t> data) {
  Step s;
  s.kind = Step::Kind::kControl;
  s.command = command;
  s.param = param;
  // The step owns a copy, so the caller's bytes need not outlive this call.
  s.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(data.size(), wire::kRecordDataSize)));
  steps_.push_back(std::move(s));
  return *this;
}

}  // namespace kelvane::boxsim
