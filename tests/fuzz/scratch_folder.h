#pragma once

#include <filesystem>
#include <string_view>

namespace kelvane::fuzz {

// A folder of this process under the system's temporary folder, made when
// missing, for the files a harness writes its inputs into:
// <temp>/<prefix>-<pid>.
std::filesystem::path ScratchFolder(std::string_view prefix);

}  // namespace kelvane::fuzz
