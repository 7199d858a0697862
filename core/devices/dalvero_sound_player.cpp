/*
 * Forwards wave-file playback to the sound library and beeps to a ToneBeeper that takes ownership
 * of the audio backend.
 */
#include "core/devices/dalvero_sound_player.h"

#include "dalvero.h"
#include "platform/audio.h"

namespace kelvane::core {

DalveroSoundPlayer::DalveroSoundPlayer(std::unique_ptr<platform::AudioBackend> beep_backend)
    : beeper_(std::move(beep_backend)) {}

bool DalveroSoundPlayer::Playing() {
  // Any state but 1 counts as not playing.
  return my_play_state() == 1;
}

int DalveroSoundPlayer::PlayFile(const std::filesystem::path& file) {
  return my_play_file_async(file.c_str(), 0);
}

void DalveroSoundPlayer::Beep() {
  beeper_.Beep();
}

}  // namespace kelvane::core
