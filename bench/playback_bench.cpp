// Recording player: the time from Play(file) until the first sound reaches
// the output, for a one-hour recording in each codec the recorder writes, and
// after a seek to the middle of it. The output notes its first write and
// takes every write in the real time of its samples, as a device whose queue
// is full does. The files are made once in $KELVANE_BENCH_DIR (default
// /tmp/kelvane-playback-bench) and reused. Argument: runs per codec (default 50).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "core/playback/recording_player.h"
#include "platform/audio.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using kelvane::core::playback::OpenResult;
using kelvane::core::playback::RecordingPlayer;
namespace platform = kelvane::platform;
namespace codec = kelvane::codec;

// Times RecordingPlayer from a call to the first write that reaches its output, with
// FirstWriteBackend in place of a sound device. MakeHour supplies the recording, main calls Play
// or SetPosition, and WaitFirstWrite blocks until an output opened by the backend reports its
// first non-empty write. The two sides meet in the backend's write counter and time stamp, guarded
// by its mutex. Main reads the counter before Play and then waits for one more write, and for a
// second one after the seek.
constexpr int kSeconds = 3600;
constexpr int kChunkSeconds = 10;  // coded once, repeated to an hour

fs::path BenchDir() {
  const char* dir = std::getenv("KELVANE_BENCH_DIR");
  return dir ? fs::path(dir) : fs::path("/tmp/kelvane-playback-bench");
}

// Notes when the first samples arrive; each write returns when its samples
// would have played, or at once when stopped.
class FirstWriteOut final : public platform::AudioOut {
 public:
  FirstWriteOut(unsigned bytes_per_second, std::function<void()> on_first)
      : bytes_per_second_(bytes_per_second), on_first_(std::move(on_first)) {}
  platform::AudioError write(std::span<const std::byte> frames) override {
    std::unique_lock lock(mutex_);
    if (stopped_) return platform::AudioError::kNotOpen;
    if (!written_ && !frames.empty()) {
      written_ = true;
      // Called with this output's mutex held, and the callback then locks the backend's. No code
      // here takes the two in the opposite order, which could deadlock.
      on_first_();
    }
    // At 16000 bytes a second, for example, a write of 3200 bytes lasts 0.2 s.
    const auto play = duration<double>(double(frames.size()) / bytes_per_second_);
    // The wait releases the mutex, so stop() can get in and end it early. The predicate keeps a
    // spurious wake-up from shortening the write.
    cv_.wait_for(lock, play, [this] { return stopped_; });
    return stopped_ ? platform::AudioError::kNotOpen : platform::AudioError::kOk;
  }
  // Nothing is left to wait for: write() has already lasted as long as its samples.
  platform::AudioError drain() override { return platform::AudioError::kOk; }
  void stop() override {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that a writer between checking the flag and starting to wait cannot
    // miss the notification.
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  const unsigned bytes_per_second_;
  std::function<void()> on_first_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool written_ = false;
  bool stopped_ = false;
};

class FirstWriteBackend final : public platform::AudioBackend {
 public:
  std::string name() const override { return "first-write"; }
  platform::AudioError open_out(const platform::AudioFormat& format,
                                std::unique_ptr<platform::AudioOut>* out) override {
    const auto bytes_per_second =
        static_cast<unsigned>(format.sample_rate * format.bytes_per_frame());
    *out = std::make_unique<FirstWriteOut>(bytes_per_second, [this] {
      // The callback holds a pointer to the backend, which must therefore outlive every output
      // that it opened.
      std::lock_guard lock(mutex_);
      first_ = steady_clock::now();
      ++writes_;
      cv_.notify_all();
    });
    return platform::AudioError::kOk;
  }
  platform::AudioError open_in(const platform::AudioFormat&,
                               std::unique_ptr<platform::AudioIn>*) override {
    return platform::AudioError::kNoDevice;
  }
  platform::AudioError open_mixer(std::string_view, std::unique_ptr<platform::Mixer>*) override {
    return platform::AudioError::kNoDevice;
  }
  platform::AudioError open_card_mixer(std::unique_ptr<platform::CardMixer>*) override {
    return platform::AudioError::kNoDevice;
  }

  // The time of the next first write after `count` of them.
  steady_clock::time_point WaitFirstWrite(int count) {
    std::unique_lock lock(mutex_);
    // A counter instead of a flag: a write that came before this call still satisfies the wait.
    // first_ holds only the latest first write, so each one must be waited for before the next is
    // provoked.
    cv_.wait(lock, [&] { return writes_ > count; });
    return first_;
  }
  int Writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int writes_ = 0;
  steady_clock::time_point first_;
};

fs::path MakeHour(const std::string& name, int code) {
  const fs::path path = BenchDir() / name;
  // An existing file is used as it is, without a look at its contents; after a change to the
  // signal or length below, the old files must be deleted.
  if (fs::exists(path)) return path;
  fs::create_directories(BenchDir());
  codec::Format format{};
  codec::format_from_code(code, &format);
  const codec::BlockSize block = codec::block_size(format);
  // Rounds down to whole blocks. Blocks of 505 samples, for instance, would give 80000 / 505 = 158
  // blocks or 79790 samples a chunk, and 360 chunks would end about 9 s short of the hour.
  const std::size_t blocks = kChunkSeconds * 8000 / block.samples;
  std::vector<std::int16_t> samples(blocks * block.samples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The two tones together peak below 8000, well inside the 16-bit range.
    samples[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.243) + 2000 * std::sin(i * 0.91));
  }
  std::vector<std::uint8_t> coded(blocks * block.bytes);
  codec::make_encoder(format)->encode(samples, coded);
  std::unique_ptr<codec::SoundWriter> writer;
  const auto container =
      format == codec::Format::kOkiAdpcm ? codec::Container::kRaw : codec::Container::kWave;
  const fs::path part = path.string() + ".part";
  if (codec::SoundWriter::create(part.string(), code, container, codec::Existing::kReplace,
                                 &writer) != codec::WaveError::kOk) {
    std::abort();
  }
  for (int s = 0; s < kSeconds; s += kChunkSeconds) {
    if (writer->append(coded) != codec::WaveError::kOk) std::abort();
  }
  if (writer->close() != codec::WaveError::kOk) std::abort();
  // Renamed only after a successful close, so a run that is broken off leaves a .part file and
  // never a partial one under the name that is reused.
  fs::rename(part, path);
  return path;
}

double Ms(steady_clock::duration d) {
  return duration<double, std::milli>(d).count();
}

// Needs at least one value, which main ensures by raising runs to 1. With 50 runs, the median is
// the sorted value at index 25 and p90 the one at index 45.
void Report(const char* what, const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-10s %-22s median %7.3f ms  p90 %7.3f ms  max %7.3f ms\n", name, what,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const struct {
    const char* name;
    const char* file;
    int code;
  } codecs[] = {{"PCM16", "hour.wav", 0},        {"A-law", "hour_alaw.wav", 1},
                {"mu-law", "hour_ulaw.wav", 2},  {"MS ADPCM", "hour_msadpcm.wav", 6},
                {"GSM 6.10", "hour_gsm.wav", 7}, {"OKI ADPCM", "hour.vox", 3}};
  for (const auto& c : codecs) {
    const fs::path file = MakeHour(c.file, c.code);
    auto backend = std::make_shared<FirstWriteBackend>();
    RecordingPlayer player(backend, nullptr);
    std::vector<double> start;
    std::vector<double> seek;
    for (int i = 0; i < runs; ++i) {
      // Read before Play, because the first write may come before Play returns. In the first run
      // this is 0, Play raises the counter to 1 and the seek to 2, where the second run begins.
      const int before = backend->Writes();
      const auto t0 = steady_clock::now();
      if (player.Play(file) != OpenResult::kOk) std::abort();
      start.push_back(Ms(backend->WaitFirstWrite(before) - t0));
      // A seek cuts the output: the new place plays in a fresh one.
      const auto t1 = steady_clock::now();
      // Starts at 1800 s and moves on by a second per run, so no two runs seek to the same place.
      player.SetPosition(kSeconds / 2.0 + i);
      // Play's own first write has already brought the counter to before + 1; waiting on before
      // would return at once with the old time.
      seek.push_back(Ms(backend->WaitFirstWrite(before + 1) - t1));
      player.Stop();
    }
    Report("Play to first sound", c.name, start);
    Report("seek to first sound", c.name, seek);
  }
  return 0;
}
