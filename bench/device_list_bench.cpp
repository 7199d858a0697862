// The device list's save: 100 boxes of 32 channels (the most the device
// library takes) written into "tavo.ini", into a new file and over the same
// list, and the list shrunk to one box (every other box's keys removed).
// Each save protects 100 passwords and rewrites the file once.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/devices/device_list_file.h"
#include "platform/secrets.h"

namespace {

namespace fs = std::filesystem;
using kelvane::core::DeviceListFile;
using kelvane::core::DeviceListRow;

constexpr int kBoxes = 100;
constexpr int kChannels = 32;

// Each benchmark call gets a folder of its own, holding both the list and the secret key, and
// removes it at the end.
fs::path MakeFolder() {
  std::string pattern = (fs::temp_directory_path() / "kelvane-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// The address carries over after 250 boxes to keep its last part within 1 to 250: b = 249 ends in
// "0.250", b = 250 in "1.1". Passwords and comments differ from box to box, and the board type
// alternates between 0 and 1.
DeviceListFile FullList() {
  DeviceListFile list;
  list.local_ip = "127.0.0.1";
  for (int b = 0; b < kBoxes; ++b) {
    DeviceListRow row;
    row.address = "10.0." + std::to_string(b / 250) + "." + std::to_string(b % 250 + 1);
    row.channel_count = kChannels;
    row.password = "word-" + std::to_string(b);
    row.comment = "box " + std::to_string(b + 1);
    row.board_type = b % 2;
    list.rows.push_back(row);
  }
  return list;
}

// A nonzero result from WriteDeviceList means failure and marks the run as an error.
void Save(benchmark::State& state, const fs::path& ini, const DeviceListFile& list,
          kelvane::platform::SecretBox& secrets) {
  if (kelvane::core::WriteDeviceList(ini, list, secrets)) state.SkipWithError("save failed");
}

void BM_SaveIntoNewFile(benchmark::State& state) {
  const fs::path folder = MakeFolder();
  kelvane::platform::SecretBox secrets(folder / "secret.key");
  const DeviceListFile list = FullList();
  for (auto _ : state) {
    // The removal is kept out of the timing. On the first pass there is no file yet, which
    // fs::remove accepts without an error.
    state.PauseTiming();
    fs::remove(folder / "tavo.ini");
    state.ResumeTiming();
    Save(state, folder / "tavo.ini", list, secrets);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_SaveIntoNewFile)->Unit(benchmark::kMillisecond);

void BM_SaveOverTheSameList(benchmark::State& state) {
  const fs::path folder = MakeFolder();
  kelvane::platform::SecretBox secrets(folder / "secret.key");
  const DeviceListFile list = FullList();
  // Writes the file once untimed, so that even the first measured save finds the list in place.
  Save(state, folder / "tavo.ini", list, secrets);
  for (auto _ : state)
    Save(state, folder / "tavo.ini", list, secrets);
  fs::remove_all(folder);
}
BENCHMARK(BM_SaveOverTheSameList)->Unit(benchmark::kMillisecond);

void BM_ShrinkToOneBox(benchmark::State& state) {
  const fs::path folder = MakeFolder();
  kelvane::platform::SecretBox secrets(folder / "secret.key");
  const DeviceListFile full = FullList();
  DeviceListFile one = full;
  // Keeps box 0 only, so the save has 99 boxes' keys to remove.
  one.rows.resize(1);
  for (auto _ : state) {
    // The previous pass left one box in the file. The full list has to be put back, untimed, or
    // later passes would have nothing to shrink.
    state.PauseTiming();
    Save(state, folder / "tavo.ini", full, secrets);
    state.ResumeTiming();
    Save(state, folder / "tavo.ini", one, secrets);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ShrinkToOneBox)->Unit(benchmark::kMillisecond);

}  // namespace
