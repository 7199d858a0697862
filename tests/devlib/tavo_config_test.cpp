/*
 * Loads small ini texts and checks the values that come out: defaults, limits on numbers and
 * texts, and the handling of passwords. The fixture writes each ini into a temporary directory
 * that also holds the key file for protected passwords and the logs the tests read back. The last
 * two tests pass the loaded config on to Tables, in the order reset, build, number_channels, and
 * check how boards and channels are numbered.
 */
#include "base/tavo_config.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/lib_logger.h"
#include "base/tables.h"
#include "platform/secrets.h"
#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_logs;
using testing_support::TempDir;
using testing_support::write_file;

class TavoConfigTest : public ::testing::Test {
 protected:
  // Overwrites the same ini file on each call. The key path must match the one a test uses to
  // protect a password, or the value will not decrypt.
  TavoConfig load(const std::string& ini) {
    write_file(dir / "tavo.ini", ini);
    return load_config(dir / "tavo.ini", logger, LoadOptions{dir / "secret.key"});
  }
  std::string logs() { return read_logs(dir / "LibLogs"); }

  // Declared before the logger, so the directory outlives it on destruction.
  TempDir dir;
  lib_logger logger;
};

struct Case {
  const char* name;
  std::string ini;
  // Receives the loaded config and makes its own expectations, so a case needs to name only the
  // keys it is about.
  std::function<void(const TavoConfig&)> check;
};

TEST_F(TavoConfigTest, KeysDefaultsAndLimits) {
  const Case cases[] = {
      {"defaults", "",
       [](const TavoConfig& c) {
         EXPECT_EQ(c.heart_timeout_ms, 5000);
         EXPECT_EQ(c.country_code, 86);
         EXPECT_EQ(c.log_level, 0);
         EXPECT_FALSE(c.event_log);
         EXPECT_EQ(c.conn_mode, 1);
         EXPECT_TRUE(c.boxes.empty());
         EXPECT_EQ(c.local_ip, "");
         EXPECT_EQ(c.local_port, 8001);
         EXPECT_EQ(c.local_port_large_data, 8101);
         EXPECT_EQ(c.webmon_port, 8501);
         EXPECT_TRUE(c.dtmf_cid_enable);
         EXPECT_EQ(c.dtmf_cid_min_len, 3);
         EXPECT_EQ(c.dtmf_cid_timeout_ms, 400);
         EXPECT_EQ(c.vox_on_level, -35);
         EXPECT_EQ(c.vox_off_level, -45);
         EXPECT_EQ(c.vox_run_on_ms, 2000);
         EXPECT_EQ(c.prerecord_ms, 0);
         EXPECT_EQ(c.offered_ring_count, 2);
         EXPECT_EQ(c.call_analysis_polarity_only, 0);
       }},
      {"box defaults", "[Network]\nCount=1\n",
       [](const TavoConfig& c) {
         // Count alone creates the box, and every key missing for it gets a default. Index 7 is
         // the last of the 8 default channels.
         ASSERT_EQ(c.boxes.size(), 1u);
         EXPECT_EQ(c.boxes[0].ip, "");
         EXPECT_EQ(c.boxes[0].port, 6000);
         EXPECT_EQ(c.boxes[0].channel_count, 8);
         EXPECT_EQ(c.boxes[0].user, "velko");
         EXPECT_EQ(c.boxes[0].password, "velko");
         EXPECT_EQ(c.boxes[0].channel_types[7], 3);
       }},
      {"count above 100", "[Network]\nCount=150\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.boxes.size(), 100u); }},
      {"negative count", "[Network]\nCount=-3\n",
       [](const TavoConfig& c) { EXPECT_TRUE(c.boxes.empty()); }},
      {"channel counts",
       "[Network]\nCount=4\nBoard1ChanCount=40\nBoard2ChanCount=-1\n"
       "Board3ChanCount=0\nBoard4ChanCount=32\n",
       [](const TavoConfig& c) {
         EXPECT_EQ(c.boxes[0].channel_count, 32);
         // A negative count becomes the full 32, just like one that is too large, while 0 is kept
         // and gives a box without channels.
         EXPECT_EQ(c.boxes[1].channel_count, 32);
         EXPECT_EQ(c.boxes[2].channel_count, 0);
         EXPECT_EQ(c.boxes[3].channel_count, 32);
       }},
      {"channel types",
       "[Network]\nCount=1\nBoard1ChanCount=5\nBoard1Chan1Type=0\n"
       "Board1Chan2Type=9\nBoard1Chan3Type=1\nBoard1Chan4Type=5\n"
       "Board1Chan5Type=-2\n",
       [](const TavoConfig& c) {
         // The types 0, 9 and -2 are replaced by 3, the same value a missing key gets, while 1 and
         // 5 are kept.
         EXPECT_EQ(c.boxes[0].channel_types[0], 3);
         EXPECT_EQ(c.boxes[0].channel_types[1], 3);
         EXPECT_EQ(c.boxes[0].channel_types[2], 1);
         EXPECT_EQ(c.boxes[0].channel_types[3], 5);
         EXPECT_EQ(c.boxes[0].channel_types[4], 3);
       }},
      {"heart timeout low", "[General]\nHeartTimeoutMs=1000\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.heart_timeout_ms, 5000); }},
      {"heart timeout high", "[General]\nHeartTimeoutMs=60000\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.heart_timeout_ms, 30000); }},
      {"clamped values",
       "[PreRecord]\nPreRecordMs=5000\n[Mobile]\nOfferedRingCnt=7\n"
       "[DTMFCID]\nMinLen=0\nEnable=NO\nTimeout=650\n",
       [](const TavoConfig& c) {
         // Not every limit picks the nearest value: 5000 is cut to 1000 and a length of 0 is
         // raised to 1, but a ring count of 7 falls back to the default 2.
         EXPECT_EQ(c.prerecord_ms, 1000);
         EXPECT_EQ(c.offered_ring_count, 2);
         EXPECT_EQ(c.dtmf_cid_min_len, 1);
         EXPECT_FALSE(c.dtmf_cid_enable);
         EXPECT_EQ(c.dtmf_cid_timeout_ms, 650);
       }},
      {"japanese format", "[General]\nCountry=JP\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.country_code, 81); }},
      {"log level info", "[LogInfo]\nLogLevel=INFO\nEvtLogEnable=Yes\n",
       [](const TavoConfig& c) {
         EXPECT_EQ(c.log_level, 7);
         EXPECT_TRUE(c.event_log);
       }},
      {"log level verbose", "[LogInfo]\nLogLevel=verbose\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.log_level, 0); }},
      {"not a number", "[Network]\nConnMode=two\n[LocalIP]\nPort=abc\n",
       [](const TavoConfig& c) {
         // A value that is present but not a number gives 0 and not the default, which would be 1
         // here and 8001 for the port.
         EXPECT_EQ(c.conn_mode, 0);
         EXPECT_EQ(c.local_port, 0);
       }},
      {"text cuts",
       "[Network]\nCount=1\nIP1=" + std::string(120, 'h') + "\nUser1=" + std::string(40, 'u') +
           "\nSerial1=" + std::string(40, 's') + "\n[LocalIP]\nIP=" + std::string(30, '1') + "\n",
       [](const TavoConfig& c) {
         // Each text has its own limit: 120 characters of address are cut to 98, 40 of user or
         // serial to 28 and 30 of local address to 19.
         EXPECT_EQ(c.boxes[0].ip, std::string(98, 'h'));
         EXPECT_EQ(c.boxes[0].user, std::string(28, 'u'));
         EXPECT_EQ(c.boxes[0].serial, std::string(28, 's'));
         EXPECT_EQ(c.local_ip, std::string(19, '1'));
       }},
      {"clear password cut", "[Network]\nCount=1\nPassword1=" + std::string(25, 'p') + "\n",
       [](const TavoConfig& c) { EXPECT_EQ(c.boxes[0].password, std::string(18, 'p')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(load(c.ini));
  }
}

TEST_F(TavoConfigTest, MissingFileGivesTheDefaults) {
  const TavoConfig c = load_config(dir / "none.ini", logger);
  EXPECT_TRUE(c.boxes.empty());
  EXPECT_EQ(c.heart_timeout_ms, 5000);
}

TEST_F(TavoConfigTest, ProtectedPasswordsAreDecryptedThenCut) {
  platform::SecretBox box(dir / "secret.key");
  const std::optional<std::string> short_one = box.protect("s3cret");
  const std::optional<std::string> long_one = box.protect(std::string(25, 'k'));
  ASSERT_TRUE(short_one && long_one);
  // If the protected form were 18 characters long, a cut made before decryption would change
  // nothing and the test could not tell the two orders apart.
  ASSERT_NE(long_one->size(), 18u);
  const TavoConfig c = load("[Network]\nCount=3\nPassword1=" + *short_one +
                            "\nPassword2=" + *long_one + "\nPassword3=plain\n");
  EXPECT_EQ(c.boxes[0].password, "s3cret");
  // The limit of 18 applies to the decrypted text, so 25 characters lose their last 7.
  EXPECT_EQ(c.boxes[1].password, std::string(18, 'k'));
  // A value that is not in protected form is taken as it stands, so both kinds can be mixed in one
  // file.
  EXPECT_EQ(c.boxes[2].password, "plain");
}

TEST_F(TavoConfigTest, PasswordThatDoesNotDecryptIsLoggedWithoutValueAndLeftEmpty) {
  std::filesystem::create_directory(dir / "LibLogs");
  // Protected with a different key file from the one load() passes on, so decryption has to fail.
  platform::SecretBox other(dir / "other.key");
  const std::optional<std::string> foreign = other.protect("hidden-value");
  ASSERT_TRUE(foreign);
  const TavoConfig c =
      load("[LogInfo]\nLogLevel=error\n[Network]\nCount=1\nPassword1=" + *foreign + "\n");
  // The password is left empty and does not fall back to the default or to the protected text.
  EXPECT_EQ(c.boxes[0].password, "");
  const std::string log = logs();
  EXPECT_NE(log.find("Password1 does not decrypt"), std::string::npos) << log;
  EXPECT_EQ(log.find("hidden-value"), std::string::npos);
  // The protected form must stay out of the log as well as the clear one.
  EXPECT_EQ(log.find(*foreign), std::string::npos);
}

TEST_F(TavoConfigTest, DefaultLoginPasswordIsLoggedOnceWithoutValue) {
  std::filesystem::create_directory(dir / "LibLogs");
  load("[LogInfo]\nLogLevel=warn\n[Network]\nCount=3\nPassword3=other\n");
  const std::string log = logs();
  // Boxes 1 and 2 have no password key and box 3 has its own, hence a count of 2. One message
  // covers them all, and the search after it proves there is no second.
  const auto first = log.find("default box login password is in use for 2 box(es)");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("default box login", first + 1), std::string::npos);
  EXPECT_EQ(log.find("velko"), std::string::npos);
}

TEST_F(TavoConfigTest, BoardTableAndChannelNumbering) {
  const TavoConfig c = load(
      "[Network]\nCount=3\nIP1=10.1.2.3\nPort1=6001\nBoard1ChanCount=2\nBoard1Chan2Type=1\n"
      "IP2=box.example\nBoard2ChanCount=3\nBoard2Chan1Type=5\nBoard2Chan3Type=1\n"
      "IP3=1.2.3.4.5.6.7.8.9\nBoard3ChanCount=0\n[Mobile]\nOfferedRingCnt=4\n"
      "[General]\nCountry=jp\n");
  auto tables = std::make_unique<Tables>();
  tables->reset();
  tables->build(c);
  tables->number_channels();

  EXPECT_EQ(tables->board_count, 3);
  EXPECT_EQ(tables->channel_count, 5);
  // A dotted address is usable at once and goes into current_address. For a host name that field
  // stays empty and the name is found in configured_address.
  EXPECT_EQ(tables->boards[0].current_address.get(), "10.1.2.3");
  EXPECT_EQ(tables->boards[0].box_port, 6001);
  EXPECT_EQ(tables->boards[1].configured_address.get(), "box.example");
  EXPECT_EQ(tables->boards[1].current_address.get(), "");
  EXPECT_EQ(tables->boards[2].current_address.get(), "");  // dotted but too long
  EXPECT_EQ(tables->boards[1].first_channel, 2);
  // A board without channels takes no number: it gets 5, the next free one after the 2 and 3
  // channels before it.
  EXPECT_EQ(tables->boards[2].first_channel, 5);

  // One column for each channel, 0 to 4. Only the channel of type 5 starts in line state 11, the
  // others in 4. The type index counts across boards: channels 0 and 3 are both type 3 and get 0
  // and 1.
  const int boards[] = {0, 0, 1, 1, 1};
  const int indexes[] = {0, 1, 0, 1, 2};
  const int types[] = {3, 1, 5, 3, 1};
  const int line_states[] = {4, 4, 11, 4, 4};
  const int type_indexes[] = {0, 0, 0, 1, 1};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const channel_entry& ch = tables->channels[i];
    EXPECT_EQ(ch.board, boards[i]);
    EXPECT_EQ(ch.index_in_board, indexes[i]);
    EXPECT_EQ(ch.type, types[i]);
    EXPECT_EQ(ch.line_state, line_states[i]);
    EXPECT_EQ(ch.index_in_type, type_indexes[i]);
    EXPECT_EQ(ch.offered_ring_threshold, 4);
    EXPECT_EQ(ch.country, 81);
    // The channel number counts from 1, while the table index counts from 0.
    EXPECT_EQ(ch.channel_number, i + 1);
  }
  EXPECT_EQ(tables->record_channel_count, 2);
  EXPECT_EQ(tables->trunk_channel_count, 2);
  EXPECT_EQ(tables->mobile_channel_count, 1);
}

TEST_F(TavoConfigTest, ChannelsBeyond960DoNotExist) {
  // 31 boards of 32 would make 992 channels. The table stops at 960, which is exactly 30 boards,
  // so the last board ends up with none.
  const TavoConfig c = load("[Network]\nCount=31\n" + [] {
    std::string keys;
    for (int n = 1; n <= 31; ++n)
      keys += "Board" + std::to_string(n) + "ChanCount=32\n";
    return keys;
  }() + "Board31Chan1Type=5\n");
  auto tables = std::make_unique<Tables>();
  tables->reset();
  tables->build(c);
  tables->number_channels();
  EXPECT_EQ(tables->board_count, 31);
  EXPECT_EQ(tables->channel_count, 960);
  // Still set for the board that got no channels, to one past the last valid index.
  EXPECT_EQ(tables->boards[30].first_channel, 960);
  EXPECT_EQ(tables->channels[959].board, 29);
  EXPECT_EQ(tables->channels[959].index_in_board, 31);
  // The only channel of type 5 is on board 31, beyond the limit, so it must not be counted.
  EXPECT_EQ(tables->mobile_channel_count, 0);
}

}  // namespace
}  // namespace kelvane::tavolink
