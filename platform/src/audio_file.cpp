/*
 * Backs audio with plain files in one folder instead of a sound device: outputs append raw bytes
 * to numbered files, and an input reads in.raw. The paced streams get a callback that moves the
 * bytes, and the shared pointer inside it keeps the file open for as long as the callback lives.
 * Mixers come from in-memory objects that belong to the backend.
 */
#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "audio_backends.h"
#include "audio_virtual.h"
#include "memory_card_mixer.h"
#include "platform/files.h"
#include "posix_fd.h"

namespace kelvane::platform {
namespace {

// A stream's sink or source shares its file with the stream.

bool write_all(int fd, std::span<const std::byte> data) {
  // write() may take only part of the data, so the rest is offered again. A result of 0 counts as
  // failure, since repeating it might never end.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Fills `out` from `fd` until its end; the rest becomes silence.
void read_or_silence(const std::shared_ptr<UniqueFd>& fd, std::span<std::byte> out,
                     std::byte silence) {
  std::size_t got = 0;
  // A negative descriptor, left by a failed open, skips the loop, so the whole buffer becomes
  // silence. A read error is treated like the end of the file.
  while (fd->get() >= 0 && got < out.size()) {
    ssize_t n = ::read(fd->get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), silence);
}

class FileBackend final : public AudioBackend {
 public:
  explicit FileBackend(std::filesystem::path dir) : dir_(std::move(dir)) {}

  std::string name() const override { return "file:" + dir_.string(); }

  AudioError open_out(const AudioFormat& format, std::unique_ptr<AudioOut>* out) override {
    if (!audio_format_supported(format)) return AudioError::kBadFormat;
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(dir_, ec);
    if (ec) return AudioError::kNoDevice;
    // Creating only new files picks the lowest free number even when several streams or
    // processes open outputs at the same time.
    for (unsigned n = 0;; ++n) {
      auto path = dir_ / ("out-" + std::to_string(n) + ".raw");
      UniqueFd fd;
      const std::error_code taken = create_new_file(path, 0644, NewFileWrites::kAppend, &fd);
      // Only a taken name moves on to the next number: with out-0.raw and out-1.raw present, the
      // third try creates out-2.raw. Other errors must return, or the loop would not end.
      if (taken == std::errc::file_exists) continue;
      if (taken) return AudioError::kNoDevice;
      // A UniqueFd cannot be copied, but the shared pointer lets the lambda be; the descriptor is
      // closed once, with the last copy.
      auto file = std::make_shared<UniqueFd>(std::move(fd));
      *out = std::make_unique<PacedOut>(
          format, [file](std::span<const std::byte> b) { return write_all(file->get(), b); });
      return AudioError::kOk;
    }
  }

  AudioError open_in(const AudioFormat& format, std::unique_ptr<AudioIn>* in) override {
    if (!audio_format_supported(format)) return AudioError::kBadFormat;
    // Without DIR/in.raw the input captures silence only.
    auto file = std::make_shared<UniqueFd>(::open((dir_ / "in.raw").c_str(), O_RDONLY | O_CLOEXEC));
    *in = std::make_unique<PacedIn>(format,
                                    [file, silence = silence_byte(format)](std::span<std::byte> b) {
                                      read_or_silence(file, b, silence);
                                    });
    return AudioError::kOk;
  }

  AudioError open_mixer(std::string_view element, std::unique_ptr<Mixer>* mixer) override {
    *mixer = mixers_.open(element);
    return AudioError::kOk;
  }

  AudioError open_card_mixer(std::unique_ptr<CardMixer>* mixer) override {
    *mixer = card_mixers_.open();
    return AudioError::kOk;
  }

 private:
  std::filesystem::path dir_;
  MemoryMixers mixers_;
  MemoryCardMixers card_mixers_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_file_backend(std::filesystem::path dir) {
  return std::make_unique<FileBackend>(std::move(dir));
}

}  // namespace kelvane::platform
