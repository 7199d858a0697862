// The desktop's menu entry and Sorvic's icon as `cmake --install` puts them
// into the data folder: the launcher names the program and its icon, and
// the icon theme holds the icon, scalable and at the usual sizes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> DesktopEntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool in_entry = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("[")) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (in_entry && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The width and height of a PNG file's header; 0 when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto word = [&bytes](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST(DesktopEntry, InstallPutsTheLauncherAndTheIconIntoTheDesktopsFolders) {
  const test_support::TempFolder prefix("desktop_entry");
  const std::string command = std::string("'") + KELVANE_CMAKE + "' --install '" +
                              KELVANE_BINARY_DIR + "' --prefix '" + prefix.path().string() +
                              "' --component desktop_entry > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const fs::path data = fs::path(KELVANE_INSTALL_DATADIR);

  const auto launcher = DesktopEntryKeys(prefix.Read(data / "applications" / "sorvic.desktop"));
  EXPECT_EQ(launcher.count("Type") ? launcher.at("Type") : "", "Application");
  EXPECT_EQ(launcher.count("Name") ? launcher.at("Name") : "", "Sorvic");
  EXPECT_EQ(launcher.count("Exec") ? launcher.at("Exec") : "", "sorvic");
  EXPECT_EQ(launcher.count("Icon") ? launcher.at("Icon") : "", "sorvic");
  EXPECT_EQ(launcher.count("Terminal") ? launcher.at("Terminal") : "", "false");
  EXPECT_TRUE(launcher.count("Categories") && launcher.at("Categories").ends_with(";"));

  const fs::path theme = data / "icons" / "hicolor";
  EXPECT_NE(prefix.Read(theme / "scalable" / "apps" / "sorvic.svg").find("<svg"),
            std::string::npos);
  for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(prefix.Read(theme / dir / "apps" / "sorvic.png")), std::make_pair(size, size))
        << dir;
  }
}

}  // namespace
}  // namespace kelvane::testing
