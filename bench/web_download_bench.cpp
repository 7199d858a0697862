// Load driver for the web's recording download on 127.0.0.1: a 60 MB
// recording is downloaded as stored, and a 30 MB A-law recording is fetched
// as the player's decoded 60 MB wave, while the process's resident memory is
// sampled. Prints the throughput and the peak growth of the resident memory
// over the transfer (flat: the body is streamed, never held whole).
//
//   web_download_bench [megabytes=60]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <unistd.h>

#include "core/model/call_log_info.h"
#include "web_bench_site.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace web = kelvane::web;
using Clock = std::chrono::steady_clock;

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 8 kHz wave of `data_bytes` random bytes in coding `tag` (1 PCM16,
// 6 A-law), written in pieces.
void WriteWave(const fs::path& file, std::uint32_t tag, std::uint64_t data_bytes) {
  const std::uint32_t bits = tag == 1 ? 16 : 8;
  std::string header = "RIFF";
  PutLe(header, static_cast<std::uint32_t>(36 + data_bytes), 4);
  header += "WAVEfmt ";
  PutLe(header, 16, 4);
  PutLe(header, tag, 2);
  PutLe(header, 1, 2);
  PutLe(header, 8000, 4);
  PutLe(header, 8000 * bits / 8, 4);
  PutLe(header, bits / 8, 2);
  PutLe(header, bits, 2);
  header += "data";
  PutLe(header, static_cast<std::uint32_t>(data_bytes), 4);
  std::ofstream out(file, std::ios::binary);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::mt19937 random(7);
  std::vector<char> piece(1 << 20);
  for (std::uint64_t left = data_bytes; left > 0;) {
    for (char& c : piece)
      c = static_cast<char>(random());
    const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, piece.size()));
    out.write(piece.data(), n);
    left -= static_cast<std::uint64_t>(n);
  }
}

void Fetch(int port, const httplib::Headers& cookies, const std::string& path, const char* what) {
  std::atomic<bool> done{false};
  const long rss_before = RssKb();
  long rss_peak = rss_before;
  std::thread sampler([&] {
    while (!done) {
      rss_peak = std::max(rss_peak, RssKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  httplib::Client client("127.0.0.1", port);
  std::uint64_t received = 0;
  const Clock::time_point t0 = Clock::now();
  const auto result = client.Get(path.c_str(), cookies, [&](const char*, std::size_t n) {
    received += n;
    return true;
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  done = true;
  sampler.join();
  std::printf("%-28s status %d, %.1f MB in %.3f s = %.0f MB/s; RSS %ld kB, peak +%ld kB\n", what,
              result ? result->status : -1, received / 1e6, seconds, received / 1e6 / seconds,
              rss_before, rss_peak - rss_before);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60;
  {
    kelvane::bench::WebBenchSite site("download-bench");
    const fs::path& home = site.Home();
    WriteWave(home / "Data/stored.wav", 1, megabytes * 1000 * 1000);
    WriteWave(home / "Data/alaw.wav", 6, megabytes * 1000 * 1000 / 2);
    for (const char* wave : {"stored.wav", "alaw.wav"}) {
      core::ACallLogInfo record;
      record.Chan = 1;
      record.WaveFilePath = wave;
      record.SeqID = wave;
      site.CallLog().InsertCallLog(record);
    }
    if (!site.Start()) return 1;
    const httplib::Headers cookies = {{"Cookie", site.LogOnCookie()}};
    Fetch(site.Port(), cookies, "/play?file=stored.wav&rid=1", "download (stored bytes)");
    Fetch(site.Port(), cookies, "/play?file=alaw.wav&rid=2&inline=1", "player (A-law decoded)");
  }
  return 0;
}
