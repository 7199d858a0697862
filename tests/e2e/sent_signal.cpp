/*
 * Produces a test tone, reads a recording of it back and finds where that recording lies in the
 * looped tone. SweepAlaw gives the bytes to send, DecodeWithSox runs the external sox program to
 * turn a wave file into samples, and ContiguousRunIn matches those samples against the sent bytes.
 */
#include "sent_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "boxsim/voice_source.h"

namespace kelvane::e2e {
namespace {

// The sox command in DecodeWithSox spells out the same rate, so the two must change together.
constexpr int kRate = 8000;
// Samples compared to find where a recording starts in the sent loop.
constexpr std::size_t kProbe = 64;

std::int16_t HeardAs(std::uint8_t box_code) {
  return static_cast<std::int16_t>(-boxsim::box_alaw_decode(box_code));
}

// Makes one shell word of the text: each inner quote closes the quoting, adds an escaped quote and
// reopens it, so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::vector<std::uint8_t> SweepAlaw(int seconds) {
  const std::size_t n = static_cast<std::size_t>(seconds) * kRate;
  const double duration = seconds;
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Phase of a linear sweep f(t) = 300 + 2700 t / duration.
    const double phase = 2.0 * std::numbers::pi * (300.0 * t + 1350.0 * t * t / duration);
    out[i] = boxsim::box_alaw(static_cast<std::int16_t>(std::lround(9000.0 * std::sin(phase))));
  }
  return out;
}

std::optional<std::vector<std::int16_t>> DecodeWithSox(const std::filesystem::path& file,
                                                       std::string& error) {
  // Error output shares the pipe with the samples so that it can become the error text; -V1 limits
  // it to failure messages, which keeps warnings out of the samples.
  const std::string command =
      "sox -V1 " + Quoted(file.string()) + " -t raw -e signed-integer -b 16 -L -c 1 -r 8000 - 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    error = "cannot run sox";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  // release() gives up ownership first, or the deleter would close the pipe a second time.
  const int status = ::pclose(pipe.release());
  if (status != 0) {
    error = "sox failed: " + std::string(bytes.begin(), bytes.end());
    return std::nullopt;
  }
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

std::optional<std::size_t> ContiguousRunIn(std::span<const std::int16_t> samples,
                                           std::span<const std::uint8_t> sent) {
  const std::size_t n = sent.size();
  if (n == 0 || samples.size() < kProbe) return std::nullopt;
  for (std::size_t start = 0; start < n; ++start) {
    std::size_t i = 0;
    // The index wraps at the end of the loop: with n = 8000 and start = 7990, sample 10 is
    // compared with sent[0].
    while (i < samples.size() && samples[i] == HeardAs(sent[(start + i) % n]))
      ++i;
    if (i == samples.size()) return start;
  }
  return std::nullopt;
}

}  // namespace kelvane::e2e
