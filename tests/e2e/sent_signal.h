#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::e2e {

// A sweep from 300 Hz to 3000 Hz over `seconds`, in the box's A-law: no two
// stretches of it sound alike, so a gap or a repeat in a recording shows.
std::vector<std::uint8_t> SweepAlaw(int seconds);

// The samples of a wave file as sox decodes it (16-bit, mono, 8000 Hz); empty
// with the reason in `error` when sox fails.
std::optional<std::vector<std::int16_t>> DecodeWithSox(const std::filesystem::path& file,
                                                       std::string& error);

// Where `samples` begin in the looped box A-law `sent`, when every sample is
// the sent one as a standard A-law decoder hears our bytes (negated: the box
// reverses the sign bit); empty when they are not one contiguous run.
std::optional<std::size_t> ContiguousRunIn(std::span<const std::int16_t> samples,
                                           std::span<const std::uint8_t> sent);

}  // namespace kelvane::e2e
