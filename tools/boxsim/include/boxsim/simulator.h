#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "boxsim/box.h"
#include "platform/udp_socket.h"
#include "platform/wake_fd.h"
#include "platform/worker.h"

namespace kelvane::boxsim {

struct SimulatorOptions {
  // Where a box's datagrams come from while it sends from a wrong address.
  std::string stray_address = "127.0.0.254";
  // Voice records packed into one datagram (1 to 8).
  int voice_records_per_datagram = 8;
};

// Any number of simulated boxes in one process: one thread receives for all
// of them, one thread keeps the 20 ms voice schedule, the scripts and the
// unprompted status records of all of them.
class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds the box's control port and port 7000 on its address (a free
  // loopback address when the config names none). Only before start().
  std::error_code add_box(BoxConfig config);
  std::error_code start();
  void stop();

  std::size_t box_count() const { return boxes_.size(); }
  Box& box(std::size_t index) { return *boxes_.at(index); }
  platform::Endpoint stray_endpoint() const { return stray_.local_endpoint(); }

 private:
  void receive_loop(const std::atomic<bool>& running);
  void tick_loop(const std::atomic<bool>& running);

  const SimulatorOptions options_;
  std::vector<std::unique_ptr<Box>> boxes_;
  platform::UdpSocket stray_;
  platform::WakeFd receive_wake_;
  std::mutex tick_mutex_;
  std::condition_variable tick_cv_;
  platform::Worker receiver_;
  platform::Worker ticker_;
  bool started_ = false;
};

}  // namespace kelvane::boxsim
