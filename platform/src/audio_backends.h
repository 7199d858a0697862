#pragma once

// The backends behind make_audio_backend(), one file each.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace kelvane::platform {

bool audio_format_supported(const AudioFormat& format);
// True when `bytes` bytes are a whole number of frames of `format`.
bool whole_frames(const AudioFormat& format, std::size_t bytes);

std::unique_ptr<AudioBackend> make_alsa_backend(std::string device);
std::unique_ptr<AudioBackend> make_null_backend();
std::unique_ptr<AudioBackend> make_file_backend(std::filesystem::path dir);

}  // namespace kelvane::platform
