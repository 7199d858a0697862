// The program's own sounds: shipped in resources, read by an independent
// decoder and by our player, copied into a fresh home folder without
// touching a file the user changed, and found by the alarms there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/config/home_folder.h"
#include "dalvero.h"
#include "recorder_rig.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using ::testing::ElementsAre;

// The build must define KELVANE_SOURCE_DIR as a string literal; the tests read the sounds from the
// source tree.
const std::filesystem::path kResources = std::filesystem::path(KELVANE_SOURCE_DIR) / "resources";
// Every sound file that the program plays, by its place in the home folder.
const char* const kSounds[] = {
    "Voc/alert_recspace_full.wav",
    "Voc/alert_dev_disconn.wav",
    "System/in.wav",
    "System/out.wav",
};

TEST(SoundFiles, AreShortAudiblePcmWavesThatOurPlayerTakes) {
  ::setenv("KELVANE_AUDIO", "null", 1);
  for (const char* name : kSounds) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = kResources / name;
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    // Must stop the test, since the calls below need an open file.
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    // At 8000 frames a second, 2000 to 24000 frames means a quarter of a second to three seconds.
    EXPECT_GE(info.frames, 8000 / 4);
    EXPECT_LE(info.frames, 8000 * 3);
    std::vector<short> samples(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_read_short(sound, samples.data(), info.frames), info.frames);
    sf_close(sound);
    // An int, because the magnitude of the lowest sample, -32768, does not fit into a 16-bit
    // short.
    int peak = 0;
    for (short s : samples)
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Loud enough to hear, with headroom.
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32000);

    EXPECT_EQ(my_play_file_async(file.c_str(), 0), 0);
    // Ends the playback before the next file is started.
    my_play_terminate();
  }
}

TEST(SoundFiles, AFreshHomeGetsThemAndAFileTheUserChangedStays) {
  testing::TempHome dir;
  const std::filesystem::path home = dir.path() / "home";
  // Written before the copy, so the copy finds this one file already in place.
  dir.Write("home/Voc/alert_dev_disconn.wav", "the user's own sound");
  ASSERT_FALSE(CopyMissingResources(kResources, home));
  EXPECT_EQ(dir.Read("home/Voc/alert_dev_disconn.wav"), "the user's own sound");
  for (const char* name : kSounds) {
    if (std::string_view(name) == "Voc/alert_dev_disconn.wav") continue;
    std::ifstream shipped(kResources / name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(shipped), {}};
    // Without this, a shipped file that could not be read would yield an empty string to compare
    // with.
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(dir.Read(std::filesystem::path("home") / name), bytes) << name;
  }
}

TEST(SoundFiles, TheAlarmsFindTheirSoundsInAFreshHome) {
  struct Case {
    const char* what;
    const char* alarm_ini;
    const char* played;
  };
  // Only one sound is expected per case, though the first case switches on two alarms.
  const Case cases[] = {
      {"space low", "OfflineAlarmEnable=1\nDisconnAlarmEnable=1\n", "alert_recspace_full.wav"},
      {"box down", "DisconnAlarmEnable=1\nByBuzzle=1\n", "alert_dev_disconn.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecorderRig rig;
    ASSERT_FALSE(CopyMissingResources(kResources, rig.home.path()));
    std::vector<std::string> log;
    rig.state->logs.SetOnCoreLogLine([&log](const std::string& line) { log.push_back(line); });
    // The rig's folder is itself the home, so the path has no "home/" in front. The file must be
    // there before LoadSettings reads it.
    rig.home.Write("System/system.ini", std::string("[AlarmInfo]\n") + c.alarm_ini);
    rig.recorder->LoadSettings();
    rig.recorder->StartDevices();
    // Below the default MinDiskSpace of 50, so space counts as low in both cases; in the second
    // the alarm for it is not switched on.
    rig.state->FreeRecordSpaceMB = 10;
    for (int i = 0; i < 40; ++i)
      rig.recorder->Tick();
    // Exactly one entry over forty ticks, so an alarm that repeats its sound within them fails
    // too.
    EXPECT_THAT(rig.sound->played, ElementsAre(c.played));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("Can't find alerting file") != std::string::npos;
    }));
    // The callback refers to log, which is destroyed before rig; a line logged while the rig shuts
    // down would otherwise reach a dead vector.
    rig.state->logs.SetOnCoreLogLine({});
  }
}

}  // namespace
}  // namespace kelvane::core
