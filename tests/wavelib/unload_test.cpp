// Unloading the library while it plays and records: the sound stops and the
// recording is completed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dalvero.h"
#include "temp_folder.h"
#include "wave_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kelvane::testing;

// F is a function type taken from the header with decltype, so the header checks the arguments
// while the address comes from the loaded library. The name must match that function, as the cast
// cannot check it.
template <typename F>
F* symbol(void* lib, const char* name) {
  return reinterpret_cast<F*>(dlsym(lib, name));
}

TEST(DalveroUnload, StopsTheSoundAndCompletesTheRecording) {
  const kelvane::test_support::TempFolder folder("kelvane-dalvero-unload");
  const fs::path& dir = folder.path();
  ::setenv("KELVANE_AUDIO", ("file:" + dir.string()).c_str(), 1);
  write_file(dir / "long.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 16)},
                                     {"data", std::vector<std::uint8_t>(160000, 1)}}));  // 10 s

  void* lib = dlopen(KELVANE_DALVERO_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  ASSERT_EQ(symbol<decltype(my_play_file_async)>(lib, "my_play_file_async")(
                (dir / "long.wav").c_str(), 0),
            0);
  ASSERT_EQ(
      symbol<decltype(my_rec_file_async)>(lib, "my_rec_file_async")((dir / "rec.wav").c_str(), 0),
      0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // file_size throws for a missing file, so this relies on the recording call having created
  // rec.wav before it returned. 1600 A-law bytes are 0.2 s.
  while (fs::file_size(dir / "rec.wav") < 58 + 1600) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(5ms);
  }
  const auto since = std::chrono::steady_clock::now();
  // Neither terminate function is called first, so unloading alone has to stop the sound and
  // finish the recording.
  ASSERT_EQ(dlclose(lib), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - since, 2s);

  EXPECT_LT(fs::file_size(dir / "out-0.raw"), 160000u);  // cut short
  const auto rec = read_file(dir / "rec.wav");
  // Also makes sure that the header bytes read below exist.
  ASSERT_GE(rec.size(), 58u + 1600);
  // Both sizes must cover everything that was recorded, which shows that the header was completed
  // during unloading.
  const std::uint32_t riff_size = rec[4] | rec[5] << 8 | rec[6] << 16 | rec[7] << 24;
  const std::uint32_t data_size = rec[54] | rec[55] << 8 | rec[56] << 16 | rec[57] << 24;
  EXPECT_EQ(riff_size, rec.size() - 8);
  EXPECT_EQ(data_size, rec.size() - 58);
}

}  // namespace
