#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "temp_folder.h"

namespace kelvane::core::testing {

using TempHome = kelvane::test_support::TempFolder;

}  // namespace kelvane::core::testing
