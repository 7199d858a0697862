#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/audio.h"

namespace kelvane::dalvero {

// A sound ready for the output device: PCM frames and their format.
struct Sound {
  platform::AudioFormat format;
  std::vector<std::byte> pcm;
};

// Loads a ".wav" file (any case) as a RIFF wave, anything else as raw A-law.
// Empty when the file cannot be read, has no "data" chunk or its coding
// cannot be played.
std::optional<Sound> load_sound(const std::filesystem::path& path);

}  // namespace kelvane::dalvero
