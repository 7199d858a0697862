#include "core/playback/recording_player.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codec/time_stretch.h"
#include "core/playback/recording_source.h"
#include "platform/audio.h"

namespace kelvane::core::playback {
namespace {

constexpr double kMinRate = 0.5;
constexpr double kMaxRate = 1.5;
// Output is written in slices of this many per second (50 ms), so that pause
// and rate are taken up within a slice; stop and seek cut the output at once.
constexpr unsigned kSlicesPerSecond = 20;

platform::AudioFormat MonoPcm16(unsigned sample_rate) {
  platform::AudioFormat format;
  format.sample_rate = sample_rate;
  format.channels = 1;
  format.bits_per_sample = 16;
  return format;
}

// One playback of one file, from a start (or restart after stop) to its end
// or stop: its decoder, its output and its thread. A stopped session is
// retired and joined later, so that a stop asked for from the session's own
// thread (through on_state) never joins itself.
struct Session {
  std::unique_ptr<RecordingSource> source;  // the session's thread only
  std::unique_ptr<platform::AudioOut> out;  // the session's thread only, once started
  platform::AudioOut* live_out = nullptr;   // under Impl::mutex: for stop() from other threads
  bool quit = false;                        // under Impl::mutex
  std::optional<std::uint64_t> seek;        // under Impl::mutex
  bool out_stopped = false;                 // under Impl::mutex: a seek stopped live_out
  unsigned sample_rate = 0;
  std::thread thread;
};

}  // namespace

struct RecordingPlayer::Impl {
  Impl(std::shared_ptr<platform::AudioBackend> b, std::function<void(PlayState)> cb)
      : backend(std::move(b)), on_state(std::move(cb)) {}

  // All under `mutex`.
  std::mutex mutex;
  std::condition_variable wake;  // a paused session waits on it
  std::filesystem::path url;
  PlayState state = PlayState::kStopped;
  unsigned sample_rate = 0;
  std::uint64_t sample_count = 0;
  std::uint64_t position = 0;  // samples of the file consumed
  double rate = 1.0;
  std::shared_ptr<Session> current;
  std::vector<std::shared_ptr<Session>> retired;
  std::deque<PlayState> pending;  // changes not yet reported
  bool delivering = false;

  const std::shared_ptr<platform::AudioBackend> backend;
  const std::function<void(PlayState)> on_state;

  // Locked: sets the state and queues its report.
  void ChangeState(PlayState s) {
    state = s;
    pending.push_back(s);
  }

  // Unlocked: reports the queued changes in order. Whichever thread finds
  // reports waiting delivers them all; a change made from inside on_state is
  // reported after on_state returns.
  void Deliver() {
    std::unique_lock lock(mutex);
    if (delivering) return;
    delivering = true;
    while (!pending.empty()) {
      const PlayState s = pending.front();
      pending.pop_front();
      lock.unlock();
      if (on_state) on_state(s);
      lock.lock();
    }
    delivering = false;
  }

  // Locked: ends the current session; its thread is joined by JoinRetired().
  void RetireCurrent() {
    if (!current) return;
    current->quit = true;
    if (current->live_out) current->live_out->stop();
    retired.push_back(std::move(current));
    current.reset();
    wake.notify_all();
  }

  // Unlocked: joins the retired sessions' threads but the caller's own.
  void JoinRetired() {
    std::vector<std::shared_ptr<Session>> done;
    {
      std::lock_guard lock(mutex);
      const auto self = std::this_thread::get_id();
      const auto others = std::partition(retired.begin(), retired.end(),
                                         [&](const auto& s) { return s->thread.get_id() == self; });
      done.assign(std::make_move_iterator(others), std::make_move_iterator(retired.end()));
      retired.erase(others, retired.end());
    }
    for (auto& s : done) {
      if (s->thread.joinable()) s->thread.join();
    }
  }

  // Locked: starts a session playing `source` from its start into `out`.
  void Start(std::unique_ptr<RecordingSource> source, std::unique_ptr<platform::AudioOut> out) {
    auto session = std::make_shared<Session>();
    session->sample_rate = source->SampleRate();
    session->source = std::move(source);
    session->out = std::move(out);
    session->live_out = session->out.get();
    position = 0;
    current = session;
    ChangeState(PlayState::kPlaying);
    session->thread = std::thread([this, session] { Run(*session); });
  }

  // Opens the output for the loaded file's format.
  OpenResult OpenOut(unsigned rate, std::unique_ptr<platform::AudioOut>* out) {
    if (!backend) return OpenResult::kNoDevice;
    const platform::AudioError e = backend->open_out(MonoPcm16(rate), out);
    if (e == platform::AudioError::kBadFormat) return OpenResult::kUnsupported;
    return e == platform::AudioError::kOk ? OpenResult::kOk : OpenResult::kNoDevice;
  }

  void Run(Session& s);
  // Locked, on the session's thread: the session ends by itself.
  void EndSession(Session& s) {
    if (current.get() != &s) return;
    ChangeState(PlayState::kStopped);
    position = 0;
    retired.push_back(std::move(current));
    current.reset();
  }
};

void RecordingPlayer::Impl::Run(Session& s) {
  const unsigned rate_hz = s.sample_rate;
  const std::size_t slice = std::max(1u, rate_hz / kSlicesPerSecond);
  codec::TimeStretcher stretcher(rate_hz);
  std::vector<std::int16_t> in(static_cast<std::size_t>(std::ceil(slice * kMaxRate)));
  std::vector<std::int16_t> pcm;
  bool queued = false;  // written to the output since it was opened or drained
  std::unique_lock lock(mutex);
  while (!s.quit) {
    if (s.seek) {
      const std::uint64_t to = *s.seek;
      s.seek.reset();
      const bool reopen = queued || s.out_stopped;
      lock.unlock();
      s.source->Seek(to);
      stretcher.reset();
      // What is queued belongs to the old place: a new output plays the new one at once.
      std::unique_ptr<platform::AudioOut> fresh;
      if (reopen) {
        s.out->stop();
        if (OpenOut(rate_hz, &fresh) != OpenResult::kOk) {
          lock.lock();
          EndSession(s);
          break;
        }
      }
      lock.lock();
      if (fresh) {
        s.out.swap(fresh);
        s.live_out = s.out.get();
        s.out_stopped = false;
        queued = false;
        lock.unlock();
        fresh.reset();
        lock.lock();
      }
      continue;
    }
    if (state == PlayState::kPaused) {
      if (queued) {
        // Stop feeding; what was written plays out and the output waits for more.
        lock.unlock();
        s.out->drain();
        lock.lock();
        queued = false;
      } else {
        wake.wait(lock);
      }
      continue;
    }
    const double rate_now = rate;
    lock.unlock();
    const std::size_t want =
        rate_now == 1.0 ? slice : static_cast<std::size_t>(std::lround(slice * rate_now));
    const std::size_t got = s.source->Read(std::span(in).first(want));
    lock.lock();
    if (s.quit) break;
    if (s.seek) continue;
    position += got;
    lock.unlock();
    pcm.clear();
    if (got > 0) {
      stretcher.process(std::span(in).first(got), rate_now, &pcm);
    } else {
      stretcher.flush(&pcm);
    }
    bool written = true;
    if (!pcm.empty()) {
      written = s.out->write(std::as_bytes(std::span(pcm))) == platform::AudioError::kOk;
      queued = true;
    }
    if (written && got == 0) written = s.out->drain() == platform::AudioError::kOk;
    lock.lock();
    if (s.quit || s.seek) continue;
    if (!written || got == 0) {
      if (state == PlayState::kPaused && written) continue;
      // The end of the recording, or an output that no longer plays.
      EndSession(s);
      break;
    }
  }
  s.live_out = nullptr;
  lock.unlock();
  s.out->stop();
  Deliver();
}

RecordingPlayer::RecordingPlayer(std::shared_ptr<platform::AudioBackend> backend,
                                 std::function<void(PlayState)> on_state)
    : impl_(std::make_unique<Impl>(std::move(backend), std::move(on_state))) {}

RecordingPlayer::~RecordingPlayer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->RetireCurrent();
    impl_->pending.clear();
  }
  impl_->JoinRetired();
}

OpenResult RecordingPlayer::Play(const std::filesystem::path& file) {
  Close();
  std::unique_ptr<RecordingSource> source;
  OpenResult r = RecordingSource::Open(file, &source);
  std::unique_ptr<platform::AudioOut> out;
  if (r == OpenResult::kOk) r = impl_->OpenOut(source->SampleRate(), &out);
  if (r != OpenResult::kOk) return r;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->RetireCurrent();
    impl_->url = file;
    impl_->sample_rate = source->SampleRate();
    impl_->sample_count = source->SampleCount();
    impl_->Start(std::move(source), std::move(out));
  }
  impl_->JoinRetired();
  impl_->Deliver();
  return OpenResult::kOk;
}

void RecordingPlayer::Play() {
  std::filesystem::path url;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state == PlayState::kPlaying) return;
    if (impl_->state == PlayState::kPaused) {
      impl_->ChangeState(PlayState::kPlaying);
      impl_->wake.notify_all();
    } else {
      url = impl_->url;
      if (url.empty()) return;
    }
  }
  if (!url.empty()) {
    // From stopped: the file is opened afresh, as it may have changed.
    std::unique_ptr<RecordingSource> source;
    std::unique_ptr<platform::AudioOut> out;
    if (RecordingSource::Open(url, &source) != OpenResult::kOk ||
        impl_->OpenOut(source->SampleRate(), &out) != OpenResult::kOk) {
      return;
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->state != PlayState::kStopped || impl_->url != url) return;
    impl_->sample_rate = source->SampleRate();
    impl_->sample_count = source->SampleCount();
    impl_->Start(std::move(source), std::move(out));
  }
  impl_->JoinRetired();
  impl_->Deliver();
}

void RecordingPlayer::Pause() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state != PlayState::kPlaying) return;
    impl_->ChangeState(PlayState::kPaused);
  }
  impl_->Deliver();
}

void RecordingPlayer::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->RetireCurrent();
    impl_->position = 0;
    if (impl_->state != PlayState::kStopped) impl_->ChangeState(PlayState::kStopped);
  }
  impl_->JoinRetired();
  impl_->Deliver();
}

void RecordingPlayer::Close() {
  Stop();
  std::lock_guard lock(impl_->mutex);
  impl_->url.clear();
  impl_->sample_rate = 0;
  impl_->sample_count = 0;
}

PlayState RecordingPlayer::State() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

std::filesystem::path RecordingPlayer::Url() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->url;
}

double RecordingPlayer::Duration() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->sample_rate == 0) return 0;
  return static_cast<double>(impl_->sample_count) / impl_->sample_rate;
}

double RecordingPlayer::Position() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->sample_rate == 0) return 0;
  return static_cast<double>(impl_->position) / impl_->sample_rate;
}

void RecordingPlayer::SetPosition(double seconds) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->state == PlayState::kStopped || !impl_->current) return;
  const double samples = std::isnan(seconds) ? 0.0 : seconds * impl_->sample_rate;
  const std::uint64_t to =
      samples <= 0 ? 0
                   : std::min(impl_->sample_count,
                              static_cast<std::uint64_t>(std::llround(std::min(samples, 1e18))));
  impl_->position = to;
  Session& session = *impl_->current;
  session.seek = to;
  // The output is cut at once, what it holds being of the old place.
  if (session.live_out && !session.out_stopped) {
    session.live_out->stop();
    session.out_stopped = true;
  }
  impl_->wake.notify_all();
}

double RecordingPlayer::Rate() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->rate;
}

void RecordingPlayer::SetRate(double rate) {
  if (std::isnan(rate)) return;
  std::lock_guard lock(impl_->mutex);
  impl_->rate = std::clamp(rate, kMinRate, kMaxRate);
}

}  // namespace kelvane::core::playback
