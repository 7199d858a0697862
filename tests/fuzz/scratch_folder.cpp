/*
 * Creates a folder named after the process, so harnesses running side by side do not overwrite
 * each other's files.
 */
#include "scratch_folder.h"

#include <string>

#include <unistd.h>

namespace kelvane::fuzz {

std::filesystem::path ScratchFolder(std::string_view prefix) {
  auto folder = std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace kelvane::fuzz
