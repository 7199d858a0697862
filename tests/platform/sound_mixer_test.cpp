/*
 * Checks SoundMixer on a card kept in files and on backends that have no card. The fixture ties a
 * temporary folder, a file backend and a mixer together; tests write through the mixer and then
 * read the stored level through a second, direct CardMixer. That catches scaling errors which
 * would cancel out in a round trip. Callers use volumes of 16 bits, while the card knows only the
 * levels 0 to 87.
 */
#include "platform/sound_mixer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glob.h>
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/card_mixer.h"
#include "temp_folder.h"

namespace kelvane::platform {
namespace {

constexpr MixerLine kLines[] = {MixerLine::kSpeakers, MixerLine::kMicrophone, MixerLine::kWaveOut,
                                MixerLine::kSynthesizer};
// The file backend's card: every line's volume runs 0..87.
constexpr long kTopLevel = 87;
// The volume units that one card level spans, rounded up: 65535 / 87 is 753 in whole numbers, plus
// 1 gives 754.
constexpr int kStep = 65535 / kTopLevel + 1;

// glob() returns nonzero when nothing matches. `found` starts zeroed, so it can be freed whatever
// the outcome.
bool machine_has_sound_card() {
  glob_t found{};
  const bool any = ::glob("/dev/snd/controlC*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  return any;
}

class SoundMixerTest : public ::testing::Test {
 protected:
  // The level the card holds for a line's control.
  long raw(MixerLine line, MixerControl control) {
    // A card mixer opened just for this read shows what reached the card, not what mixer_ may
    // remember.
    std::unique_ptr<CardMixer> card;
    EXPECT_EQ(backend_->open_card_mixer(&card), AudioError::kOk);
    // -1 lies outside 0..87, so a failed read cannot pass for a level.
    long value = -1;
    EXPECT_TRUE(card && card->read(line, control, &value));
    return value;
  }

  // The order of these members matters: the backend's path lies in folder_, and mixer_ is built on
  // the backend. They are destroyed in reverse, so the folder goes last.
  test_support::TempFolder folder_{"kelvane-mixer"};
  std::unique_ptr<AudioBackend> backend_ =
      make_audio_backend("file:" + (folder_.path() / "audio").string());
  SoundMixer mixer_{*backend_};
};

TEST(SoundMixerWithoutCard, DoesNothingAndReportsNothing) {
  std::vector<std::string> specs = {"null"};
  // On a machine with a card, "alsa" could find one, and the calls below would then change its
  // volume and mute it.
  if (!machine_has_sound_card()) specs.push_back("alsa");
  for (const auto& spec : specs) {
    auto backend = make_audio_backend(spec);
    ASSERT_TRUE(backend) << spec;
    const SoundMixer mixer(*backend);
    for (MixerLine line : kLines) {
      SCOPED_TRACE(spec + " line " + std::to_string(static_cast<int>(line)));
      const MixerVolume volume = mixer.volume(line);
      const MixerMute mute = mixer.muted(line);
      const MixerStatus set_volume = mixer.set_volume(line, 1000);
      const MixerStatus set_mute = mixer.set_muted(line, true);
      EXPECT_EQ(volume.volume, 0);
      EXPECT_FALSE(mute.muted);
      // Without a card the status is -1 but the fault stays kNone; a card that lacks a control
      // gives the opposite, status 0 and a fault.
      EXPECT_EQ(set_volume.status, -1);
      EXPECT_EQ(set_mute.status, -1);
      for (MixerFault fault : {volume.fault, mute.fault, set_volume.fault, set_mute.fault}) {
        EXPECT_EQ(fault, MixerFault::kNone);
      }
    }
  }
}

// One volume as the caller writes it and the card level it must become.
struct Scaling {
  std::uint32_t written;
  long level;  // on the card, 0..87
};

class SoundMixerScaling : public SoundMixerTest, public ::testing::WithParamInterface<Scaling> {};

TEST_P(SoundMixerScaling, VolumeReachesTheCardScaledAndComesBackWithinAStep) {
  const auto [written, level] = GetParam();
  for (MixerLine line : kLines) {
    SCOPED_TRACE(static_cast<int>(line));
    const MixerStatus set = mixer_.set_volume(line, written);
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.fault, MixerFault::kNone);
    EXPECT_EQ(raw(line, MixerControl::kVolume), level);
    const MixerVolume read = mixer_.volume(line);
    EXPECT_EQ(read.fault, MixerFault::kNone);
    // Compared with the low 16 bits, as the rest is dropped: 65536 counts as 0. Going through 88
    // levels loses precision, hence the tolerance of one step.
    EXPECT_NEAR(read.volume, written & 0xffff, kStep);
  }
}

// Levels round to the nearest: 376 * 87 / 65535 is 0.499 and gives 0, while 377 gives 0.5005 and
// so 1. In the same way 65158 gives 86.4995, hence 86, and 65159 gives 87.
INSTANTIATE_TEST_SUITE_P(Levels, SoundMixerScaling,
                         ::testing::Values(Scaling{65535, kTopLevel}, Scaling{0, 0},
                                           // Only the low 16 bits count.
                                           Scaling{65536, 0}, Scaling{65536 + 65535, kTopLevel},
                                           Scaling{32768, 44}, Scaling{376, 0}, Scaling{377, 1},
                                           Scaling{65158, 86}, Scaling{65159, kTopLevel}));

// The ends must come back exactly, without the tolerance that the scaling test allows.
TEST_F(SoundMixerTest, EndsOfTheCardRangeReadAsTheEndsOfTheVolume) {
  ASSERT_EQ(mixer_.volume(MixerLine::kSpeakers).volume, 65535);  // a fresh card is at its top
  mixer_.set_volume(MixerLine::kSpeakers, 0);
  EXPECT_EQ(mixer_.volume(MixerLine::kSpeakers).volume, 0);
}

TEST_F(SoundMixerTest, MuteRoundTripsPerLine) {
  // The synthesizer is left out because it has no mute control on this card.
  for (MixerLine line : {MixerLine::kSpeakers, MixerLine::kMicrophone, MixerLine::kWaveOut}) {
    SCOPED_TRACE(static_cast<int>(line));
    EXPECT_FALSE(mixer_.muted(line).muted);
    const MixerStatus set = mixer_.set_muted(line, true);
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.fault, MixerFault::kNone);
    const MixerMute mute = mixer_.muted(line);
    EXPECT_TRUE(mute.muted);
    EXPECT_EQ(mute.fault, MixerFault::kNone);
    EXPECT_EQ(raw(line, MixerControl::kMute), 1);
    mixer_.set_muted(line, false);
    EXPECT_FALSE(mixer_.muted(line).muted);
  }
  // Lines are apart: muting one leaves the others and every volume alone.
  mixer_.set_muted(MixerLine::kWaveOut, true);
  EXPECT_FALSE(mixer_.muted(MixerLine::kSpeakers).muted);
  // The volume is still full, so muting is not done by turning the volume down.
  EXPECT_EQ(mixer_.volume(MixerLine::kWaveOut).volume, 65535);
}

TEST_F(SoundMixerTest, LineWithoutMuteControlReportsItsFault) {
  // The file backend's synthesizer has a volume but no mute control.
  const MixerMute mute = mixer_.muted(MixerLine::kSynthesizer);
  EXPECT_FALSE(mute.muted);
  EXPECT_EQ(mute.fault, MixerFault::kNoControl);
  const MixerStatus set = mixer_.set_muted(MixerLine::kSynthesizer, true);
  // The status alone does not tell that the mute was not set; a caller has to look at the fault as
  // well.
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.fault, MixerFault::kNoControl);
  EXPECT_EQ(mixer_fault_text(MixerFault::kNoControl), "GetLineInfo Error");
  // A fault belongs to the one call that met it: the volume of the same line still reads without
  // one.
  EXPECT_EQ(mixer_.volume(MixerLine::kSynthesizer).fault, MixerFault::kNone);
}

TEST(MixerFaultText, EveryFaultHasItsText) {
  const std::pair<MixerFault, const char*> texts[] = {
      {MixerFault::kNone, ""},
      {MixerFault::kNoControl, "GetLineInfo Error"},
      {MixerFault::kReadFailed, "GetControlDetails Error"},
      {MixerFault::kWriteFailed, "SetControlDetails Error"},
  };
  for (auto [fault, text] : texts)
    EXPECT_EQ(mixer_fault_text(fault), text);
}

}  // namespace
}  // namespace kelvane::platform
