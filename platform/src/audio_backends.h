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
// alsa-lib prints its own errors to stderr; callers get codes instead.
void silence_alsa_errors();
// The simple mixer of an ALSA control device such as "default" or "hw:0".
AudioError open_alsa_card_mixer(const std::string& card, std::unique_ptr<CardMixer>* mixer);
std::unique_ptr<AudioBackend> make_null_backend();
std::unique_ptr<AudioBackend> make_file_backend(std::filesystem::path dir);

}  // namespace kelvane::platform
