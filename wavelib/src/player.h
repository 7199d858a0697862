#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/audio.h"
#include "sound_file.h"

namespace kelvane::dalvero {

// One playback: a thread writes the sound to the device, waits until it has
// been played and then clears the shared playing flag.
class Player {
 public:
  Player(std::unique_ptr<platform::AudioBackend> backend, std::unique_ptr<platform::AudioOut> out,
         Sound sound, std::atomic<int>& playing);
  ~Player();  // stops and joins
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void start();
  // Stops the sound soon (within one write of about 50 ms) and joins.
  void stop();

 private:
  void run();

  std::unique_ptr<platform::AudioBackend> backend_;  // outlives the stream
  std::unique_ptr<platform::AudioOut> out_;
  Sound sound_;
  std::atomic<int>& playing_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kelvane::dalvero
