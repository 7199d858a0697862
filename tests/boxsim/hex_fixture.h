#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane::boxsim::testing {

// Reads tests/fixtures/boxsim/<name>: hex byte pairs, '#' to the end of a line is a comment.
inline std::vector<std::uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(std::string(KELVANE_FIXTURES_DIR) + "/boxsim/" + name);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::vector<std::uint8_t> bytes;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return bytes;
}

}  // namespace kelvane::boxsim::testing
