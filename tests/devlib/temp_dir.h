/*
 * Small file helpers shared by the tests. Text is written and read in binary mode, so line ends
 * stay as they are, and read_logs joins whole log files for substring checks.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_folder.h"

namespace kelvane::tavolink::testing_support {

using TempDir = kelvane::test_support::TempFolder;

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything written to the library's daily logs in `folder`.
inline std::string read_logs(const std::filesystem::path& folder) {
  std::string all;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields no entries, so the result is an empty string
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("tavolink_")) all += read_file(entry.path());
  }
  return all;
}

}  // namespace kelvane::tavolink::testing_support
