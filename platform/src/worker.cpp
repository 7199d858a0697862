#include "platform/worker.h"

#include <utility>

#include <pthread.h>

namespace kelvane::platform {

Worker::~Worker() {
  stop();
}

void Worker::launch(std::string name, std::function<void(State&)> run, std::function<void()> wake) {
  stop();
  state_ = std::make_shared<State>();
  wake_ = std::move(wake);
  // The thread holds its own share of the state so that a detached thread
  // never touches a destroyed Worker.
  thread_ = std::thread([state = state_, name = std::move(name), run = std::move(run)] {
    // Linux keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      run(*state);
    } catch (...) {
      // No exception crosses a thread; the exit event still tells the stop call.
    }
    state->running.store(false);
    state->exited.set();
  });
}

void Worker::start(std::string name, std::function<void(const std::atomic<bool>& running)> body,
                   std::function<void()> wake) {
  launch(
      std::move(name), [body = std::move(body)](State& state) { body(state.running); },
      std::move(wake));
}

void Worker::start_periodic(std::string name, int period_ms, std::function<void()> body) {
  const int period = period_ms < 0 ? 0 : period_ms;
  launch(std::move(name),
         [period, body = std::move(body)](State& state) {
           while (state.running.load()) {
             body();
             if (state.stop_requested.wait(period)) break;
           }
         },
         {});
}

bool Worker::stop(int timeout_ms) {
  if (!thread_.joinable()) return true;
  state_->running.store(false);
  state_->stop_requested.set();
  if (wake_) wake_();
  if (thread_.get_id() == std::this_thread::get_id()) {
    // Joining itself would deadlock; the thread ends when its body returns.
    thread_.detach();
    return true;
  }
  if (timeout_ms >= 0 && !state_->exited.wait(timeout_ms)) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace kelvane::platform
