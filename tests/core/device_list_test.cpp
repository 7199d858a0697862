// The device list of "tavo.ini": its editing rules, what it writes, and what
// the device library's own loader reads back from it.
#include "core/devices/device_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/lib_logger.h"
#include "base/tavo_config.h"
#include "core/devices/device_list_file.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

// Builds a row with just the three fields set; port, user, password, serial and comment keep the
// defaults of DeviceListRow, which several tests then overwrite.
DeviceListRow Box(std::string address, int channels = 4, int type = kBoardTypeRecording) {
  DeviceListRow row;
  row.address = std::move(address);
  row.channel_count = channels;
  row.board_type = type;
  return row;
}

DeviceListFile Listing(std::vector<DeviceListRow> rows, int mode = kConnModePcConnects) {
  DeviceListFile list;
  list.conn_mode = mode;
  list.rows = std::move(rows);
  return list;
}

// Gives each test its own home folder with a "tavo.ini" and a key file. Write and Read go through
// the code under test, Value looks at the raw stored text, and Loaded asks the device library's
// loader, so a test can compare the three views of one file.
class DeviceListFileTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return home_ / "tavo.ini"; }
  DeviceListFile Read() { return ReadDeviceList(Ini(), secrets_); }
  // ASSERT_FALSE returns from this helper only, so after a failed write the calling test still
  // runs on to its next line.
  void Write(const DeviceListFile& list) { ASSERT_FALSE(WriteDeviceList(Ini(), list, secrets_)); }
  // The fallback text tells an absent key from one stored empty: "IP1=" gives "", a removed IP1
  // gives "<missing>".
  std::string Value(const std::string& key, const std::string& section = "Network") const {
    return platform::IniFile(Ini()).read_string(section, key, "<missing>");
  }
  // The loader gets the same key file that secrets_ uses; with another one it could not turn the
  // stored passwords back into clear text.
  tavolink::TavoConfig Loaded() {
    tavolink::lib_logger logger;
    return tavolink::load_config(Ini(), logger, {home_ / "secret.key"});
  }

  testing::TempHome home_;
  // Must stay below home_, since members are initialised in the order of declaration and the key's
  // path is built from home_.
  platform::SecretBox secrets_{home_ / "secret.key"};
};

// The stored_ fields hold the identity expected in the row after Add; they are not looked at when
// added is false.
struct AddCase {
  int mode;
  const char* address;
  const char* serial;
  bool added;
  const char* stored_address;
  const char* stored_serial;
};

class DeviceListAddTest : public ::testing::TestWithParam<AddCase> {};

// Add trims the fields and keeps just the identity that the mode uses. When the PC connects, the
// padded address is stored without its spaces and serial "SN1" is emptied; when the boxes connect,
// " SN1 " becomes "SN1" and the address is emptied.
TEST_P(DeviceListAddTest, TheModeDecidesWhatIdentifiesTheBox) {
  const AddCase& c = GetParam();
  DeviceListRow fields = Box(c.address);
  fields.serial = c.serial;
  fields.user = " admin ";
  DeviceList list;
  EXPECT_EQ(list.Add(fields, c.mode), c.added);
  ASSERT_EQ(list.Count(), c.added ? 1 : 0);
  // A refused row leaves the list empty, so reading Rows()[0] below would go past its end.
  if (!c.added) return;
  EXPECT_EQ(list.Rows()[0].address, c.stored_address);
  EXPECT_EQ(list.Rows()[0].serial, c.stored_serial);
  EXPECT_EQ(list.Rows()[0].user, "admin");
}

// The last two cases leave blank the field their mode needs while filling the other one: the wrong
// identity does not make up for the missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListAddTest,
    ::testing::Values(AddCase{kConnModePcConnects, " 10.0.0.5 ", "SN1", true, "10.0.0.5", ""},
                      AddCase{kConnModeBoxesConnect, "10.0.0.5", " SN1 ", true, "", "SN1"},
                      AddCase{kConnModePcConnects, "  ", "SN1", false, "", ""},
                      AddCase{kConnModeBoxesConnect, "10.0.0.5", " ", false, "", ""}));

struct CanAddCase {
  int mode;
  const char* address;
  const char* serial;
  bool can_add;
};

class DeviceListCanAddTest : public ::testing::TestWithParam<CanAddCase> {};

// CanAdd judges the typed text without a list. An address still being typed, "1.2.3.", is refused,
// and padding it with spaces does not get it through; the field that belongs to the other mode has
// no say.
TEST_P(DeviceListCanAddTest, AddNeedsTheModesField) {
  const CanAddCase& c = GetParam();
  EXPECT_EQ(DeviceList::CanAdd(c.address, c.serial, c.mode), c.can_add);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceListCanAddTest,
                         ::testing::Values(CanAddCase{kConnModePcConnects, "1.2.3.", "", false},
                                           CanAddCase{kConnModePcConnects, "1.2.3.4", "", true},
                                           CanAddCase{kConnModePcConnects, " 1.2.3. ", "", false},
                                           CanAddCase{kConnModePcConnects, "", "SN1", false},
                                           CanAddCase{kConnModeBoxesConnect, "", "SN1", true},
                                           CanAddCase{kConnModeBoxesConnect, "10.0.0.5", " ",
                                                      false}));

// A move returns the row's new index, or -1 when it has no neighbour on that side. Writing the
// rows as 1, 2, 3: MoveDown(0) gives 2, 1, 3 and returns 1, then MoveUp(2) gives 2, 3, 1 and
// returns 1.
TEST(DeviceListTest, MovesSwapNeighboursAndStopAtTheEnds) {
  DeviceList list({Box("10.0.0.1"), Box("10.0.0.2"), Box("10.0.0.3")});
  EXPECT_EQ(list.MoveUp(0), -1);
  EXPECT_EQ(list.MoveDown(2), -1);
  EXPECT_EQ(list.MoveDown(0), 1);
  EXPECT_EQ(list.MoveUp(2), 1);
  std::vector<std::string> order;
  for (const auto& row : list.Rows())
    order.push_back(row.address);
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.1"}));
  // Index 3 is one past the last of three rows. An index outside the list is answered with false
  // rather than changing a row.
  EXPECT_FALSE(list.Remove(3));
  EXPECT_FALSE(list.Replace(-1, Box("10.0.0.9"), kConnModePcConnects));
}

struct ChannelTypeCase {
  int board_type;
  int channels;
  int written_type;
};

class DeviceListChannelTypeTest : public DeviceListFileTest,
                                  public ::testing::WithParamInterface<ChannelTypeCase> {};

// The list has one type for the whole box, but the file holds one per channel, and the value
// differs from the box type's own code in CLBoard1Type. The keys count channels from 1, so 16
// channels give Chan1 to Chan16 and no Chan17.
TEST_P(DeviceListChannelTypeTest, TheBoxTypeGivesEveryChannelItsType) {
  const ChannelTypeCase& c = GetParam();
  DeviceList list;
  ASSERT_TRUE(list.Add(Box("10.0.0.1", c.channels, c.board_type), kConnModePcConnects));
  Write(Listing(list.Rows()));
  for (int m = 1; m <= c.channels; ++m)
    EXPECT_EQ(Value("Board1Chan" + std::to_string(m) + "Type"), std::to_string(c.written_type));
  EXPECT_EQ(Value("Board1Chan" + std::to_string(c.channels + 1) + "Type"), "<missing>");
  EXPECT_EQ(Value("CLBoard1Type"), std::to_string(c.board_type));
  const auto loaded = Loaded();
  ASSERT_EQ(loaded.boxes.size(), 1u);
  // The loader's channels count from 0, which makes channels - 1 the last one: index 15 for a box
  // of 16.
  EXPECT_EQ(loaded.boxes[0].channel_types[c.channels - 1], c.written_type);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceListChannelTypeTest,
                         ::testing::Values(ChannelTypeCase{kBoardTypeMobile, 16, 5},
                                           ChannelTypeCase{kBoardTypeRecording, 32, 3}));

// The same row is added under both modes, so one copy keeps only its serial and the other only its
// address. Both are then saved in a file whose mode is 2, which shows that the writer stores each
// row's identity as it is and does not filter it by the file's mode.
TEST_F(DeviceListFileTest, TheModeIsStoredWithTheBoxesIdentity) {
  DeviceList list;
  DeviceListRow by_serial = Box("10.0.0.1");
  by_serial.serial = "SN-A";
  ASSERT_TRUE(list.Add(by_serial, kConnModeBoxesConnect));
  ASSERT_TRUE(list.Add(by_serial, kConnModePcConnects));
  Write(Listing(list.Rows(), kConnModeBoxesConnect));
  EXPECT_EQ(Value("ConnMode"), "2");
  EXPECT_EQ(Value("IP1"), "");
  EXPECT_EQ(Value("Serial1"), "SN-A");
  EXPECT_EQ(Value("IP2"), "10.0.0.1");
  EXPECT_EQ(Value("Serial2"), "");
  EXPECT_EQ(Loaded().conn_mode, TAVO_CONN_MODE_BOXES_CONNECT);
}

TEST_F(DeviceListFileTest, DeletingABoxRenumbersAndRemovesTheLastBoxsKeys) {
  // One foreign key is placed in each of three sections, including the section that the list
  // itself is written to; all must outlive both saves.
  home_.Write("tavo.ini",
              "[General]\nHeartTimeoutMs=9000\n[Network]\nPollMs=5\n[LogInfo]\nLogLevel=info\n");
  DeviceList list;
  for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    DeviceListRow row = Box(address, 8);
    row.password = std::string("pw-") + address;
    row.comment = std::string("c-") + address;
    ASSERT_TRUE(list.Add(row, kConnModePcConnects));
  }
  Write(Listing(list.Rows()));
  // Proves that the third box's keys were there, without which the "<missing>" checks below would
  // pass for nothing.
  ASSERT_NE(Value("Password3"), "<missing>");

  // Index 1 is the second box. The third takes its number in the file, so its values move from the
  // keys ending in 3 to those ending in 2, and every key numbered 3 has to go, down to its eight
  // channel types.
  ASSERT_TRUE(list.Remove(1));
  Write(Listing(list.Rows()));
  EXPECT_EQ(Value("Count"), "2");
  EXPECT_EQ(Value("IP2"), "10.0.0.3");
  EXPECT_EQ(Value("Comment2"), "c-10.0.0.3");
  for (const char* key : {"IP3", "Port3", "Board3ChanCount", "Serial3", "User3", "Password3",
                          "Comment3", "CLBoard3Type", "Board3Chan1Type", "Board3Chan8Type"})
    EXPECT_EQ(Value(key), "<missing>") << key;
  EXPECT_EQ(Value("PollMs"), "5");
  EXPECT_EQ(Value("HeartTimeoutMs", "General"), "9000");
  EXPECT_EQ(Value("LogLevel", "LogInfo"), "info");
  const auto loaded = Loaded();
  ASSERT_EQ(loaded.boxes.size(), 2u);
  // The password moved along with its box and still decrypts under the new number.
  EXPECT_EQ(loaded.boxes[1].password, "pw-10.0.0.3");
}

// Shrinking a box from 16 to 4 channels must clear the types of channels 5 to 16 from the earlier
// save, while channel 4 keeps its own.
TEST_F(DeviceListFileTest, FewerChannelsRemoveTheirTypes) {
  DeviceList list({Box("10.0.0.1", 16, kBoardTypeMobile)});
  Write(Listing(list.Rows()));
  ASSERT_TRUE(list.Replace(0, Box("10.0.0.1", 4, kBoardTypeMobile), kConnModePcConnects));
  Write(Listing(list.Rows()));
  EXPECT_EQ(Value("Board1Chan4Type"), "5");
  for (int m = 5; m <= 16; ++m)
    EXPECT_EQ(Value("Board1Chan" + std::to_string(m) + "Type"), "<missing>") << m;
}

// Carries two unlike boxes through writer and loader: one with every field set, one named by host
// with an empty password. The serial of the first is dropped by Add, because the PC connects, and
// so loads as empty.
TEST_F(DeviceListFileTest, TheLibrarysLoaderReadsWhatWasWritten) {
  DeviceList list;
  DeviceListRow a = Box("10.0.0.1", 16, kBoardTypeMobile);
  a.port = 6100;
  a.user = "ops";
  a.password = "s3cret";
  a.serial = "ignored";
  ASSERT_TRUE(list.Add(a, kConnModePcConnects));
  DeviceListRow b = Box("box.example", 2);
  b.password = "";
  ASSERT_TRUE(list.Add(b, kConnModePcConnects));
  DeviceListFile file = Listing(list.Rows());
  file.local_ip = "127.0.0.1";
  file.local_port = "8200";
  Write(file);
  // On disk the password is in protected form; the loader below still returns the clear text.
  EXPECT_TRUE(platform::SecretBox::is_protected(Value("Password1")));

  const auto loaded = Loaded();
  EXPECT_EQ(loaded.local_ip, "127.0.0.1");
  EXPECT_EQ(loaded.local_port, 8200);
  EXPECT_EQ(loaded.conn_mode, TAVO_CONN_MODE_PC_CONNECTS);
  ASSERT_EQ(loaded.boxes.size(), 2u);
  EXPECT_EQ(loaded.boxes[0].ip, "10.0.0.1");
  EXPECT_EQ(loaded.boxes[0].port, 6100);
  EXPECT_EQ(loaded.boxes[0].channel_count, 16);
  EXPECT_EQ(loaded.boxes[0].user, "ops");
  EXPECT_EQ(loaded.boxes[0].password, "s3cret");
  EXPECT_EQ(loaded.boxes[0].serial, "");
  EXPECT_EQ(loaded.boxes[1].ip, "box.example");
  EXPECT_EQ(loaded.boxes[1].password, "");
  EXPECT_EQ(loaded.boxes[1].channel_count, 2);

  // Read back, the list is the one written.
  const DeviceListFile again = Read();
  ASSERT_EQ(again.rows.size(), 2u);
  EXPECT_EQ(again.rows[0].password, "s3cret");
  EXPECT_EQ(again.rows[0].port, 6100);
  EXPECT_EQ(again.rows[1].address, "box.example");
}

// A hand-written clear password is accepted as it is when read. Saving the unchanged list is
// enough to replace it with the protected form, and the loader then gets the same password from
// it.
TEST_F(DeviceListFileTest, AClearPasswordIsProtectedAtTheNextSave) {
  home_.Write("tavo.ini", "[Network]\nCount=1\nIP1=10.0.0.1\nPassword1=plain\n");
  const DeviceListFile list = Read();
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].password, "plain");
  Write(list);
  EXPECT_TRUE(platform::SecretBox::is_protected(Value("Password1")));
  EXPECT_EQ(Loaded().boxes[0].password, "plain");
}

TEST_F(DeviceListFileTest, APasswordThatDoesNotDecryptIsWrittenBackAsItStands) {
  platform::SecretBox other(home_ / "other.key");
  // Protected with a second key, so secrets_ cannot decrypt it.
  const std::string foreign = *other.protect("elsewhere");
  home_.Write("tavo.ini", "[Network]\nCount=1\nIP1=10.0.0.1\nPassword1=" + foreign + "\n");
  // The read has to carry the stored text through unchanged. If it gave an empty password, or if
  // the save protected the text once more, a password still good under its own key would be lost.
  Write(Read());
  EXPECT_EQ(Value("Password1"), foreign);
}

TEST_F(DeviceListFileTest, AHandMadeBoxSurvivesAnUnrelatedEdit) {
  // Port and channel count off the list's choices, keys left to the
  // library's defaults, a trunk channel.
  home_.Write("tavo.ini",
              "[Network]\nConnMode=1\nCount=2\nIP1=10.0.0.1\nPort1=7010\nBoard1ChanCount=12\n"
              "Board1Chan3Type=1\nIP2=10.0.0.2\nBoard2ChanCount=40\n");
  // Taken from the file before the list touches it, as the measure for what the library must still
  // see afterwards.
  const auto before = Loaded();
  DeviceListFile list = Read();
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[1].port, TAVO_DEFAULT_BOX_PORT);
  // The count of 40 in the file is cut to the library's maximum, in the same way as the loader
  // cuts it; otherwise the comparison of before and after would fail for this box.
  EXPECT_EQ(list.rows[1].channel_count, TAVO_MAX_BOX_CHANNELS);
  DeviceList edited(list.rows);
  ASSERT_TRUE(edited.Add(Box("10.0.0.3"), kConnModePcConnects));
  list.rows = edited.Rows();
  Write(list);

  const auto after = Loaded();
  ASSERT_EQ(after.boxes.size(), 3u);
  // Covers the two boxes that were there before; the third is new and has nothing to be compared
  // with.
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(after.boxes[b].ip, before.boxes[b].ip);
    EXPECT_EQ(after.boxes[b].port, before.boxes[b].port);
    EXPECT_EQ(after.boxes[b].channel_count, before.boxes[b].channel_count);
    EXPECT_EQ(after.boxes[b].channel_types, before.boxes[b].channel_types);
    EXPECT_EQ(after.boxes[b].user, before.boxes[b].user);
    EXPECT_EQ(after.boxes[b].password, before.boxes[b].password);
  }
  EXPECT_EQ(after.boxes[0].port, 7010);
  // Index 2 is Board1Chan3Type, the one type set by hand. Adding another box must not overwrite it
  // with the type that the box would give its channels.
  EXPECT_EQ(after.boxes[0].channel_types[2], 1);
}

// Having no file is not an error: the read gives an empty list with default mode and port, and
// writing that list creates the file. It is readable and writable by its owner alone, as it can
// hold passwords.
TEST_F(DeviceListFileTest, AMissingFileReadsAsNoBoxesAndIsCreatedPrivate) {
  const DeviceListFile list = Read();
  EXPECT_TRUE(list.rows.empty());
  EXPECT_EQ(list.conn_mode, kConnModePcConnects);
  EXPECT_EQ(list.local_port, "8001");
  Write(list);
  // Masking with perms::all leaves the nine read, write and execute bits, so the comparison
  // ignores special bits such as set-group-ID.
  EXPECT_EQ(fs::status(Ini()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Value("Count"), "0");
}

}  // namespace
}  // namespace kelvane::core
