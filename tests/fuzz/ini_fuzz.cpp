// Feeds arbitrary bytes to the ini reader as a file, reads every key, and
// writes one key back (the writer re-parses and must keep the file readable).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_file.h"
#include "scratch_folder.h"

namespace {

std::filesystem::path scratch_file() {
  static const std::filesystem::path dir = kelvane::fuzz::ScratchFolder("kelvane-ini-fuzz");
  return dir / "fuzz.ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = scratch_file();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kelvane::platform::IniFile ini(path);
  for (const auto& section : ini.sections()) {
    for (const auto& key : ini.keys(section)) {
      (void)ini.read_string(section, key);
      (void)ini.read_int(section, key, 7);
      (void)ini.read_int_strict(section, key, 7);
    }
  }
  (void)ini.write_string("Network", "IP1", "127.0.0.1");
  kelvane::platform::IniFile again(path);
  if (again.read_string("network", "ip1") != "127.0.0.1") __builtin_trap();
  std::filesystem::remove(path);
  return 0;
}
