/*
 * Pins down how INI files are read, edited in place and protected against bad input, by comparing
 * values and whole file contents. Each test puts raw bytes at `path_`, works on them through
 * `IniFile` objects and reads the bytes back, so line ends, comments and encodings are covered
 * too. Writes return an error code that is true on failure. A refused write must leave the file
 * exactly as it was, and separate objects on one path must not lose each other's changes.
 */
#include "platform/ini_file.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  // Sets the path only. A test that does not call `put` starts with no file.
  void SetUp() override { path_ = dir_ / "test.ini"; }

  // Replaces the whole file. Binary mode keeps CR LF and invalid bytes exactly as given.
  void put(std::string_view text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  unsigned mode_of(const fs::path& p) const {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  test_support::TempFolder folder_{"kelvane-ini"};
  fs::path dir_ = folder_.path();
  fs::path path_;
};

TEST_F(IniFileTest, ReadsValuesAsTheProfileApiDoes) {
  // No text in the table yields -7, so a returned default cannot be mistaken for a parsed value.
  constexpr int kDef = -7;
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* string;  // nullptr: the default is returned
    // Result of `read_int`: the leading decimal number, 0 if there is none, and the nearest `int`
    // limit on overflow. "12abc" gives 12, and "0x1F" gives 0 because parsing stops at the x. The
    // default is used for a missing key or an empty value.
    int lenient;
    // Result of `read_int_strict`: the whole value must be a number that fits, in decimal or with
    // a 0x prefix, or else the default is returned. "12abc" gives -7 and "0x1F" gives 31.
    int strict;
  };
  // Names match without regard to case or outer blanks, and one matching pair of quotes is removed
  // from a value. Sections of the same name read as one and the first key wins: with X=1 under [A]
  // and X=2 under [a], X is 1, while K=3 is still found under [a]. A semicolon inside a value is
  // part of it, which makes "1 ; note" fail the strict read.
  const Case cases[] = {
      {"[Network]\nIP1=10.0.0.5\n", "Network", "IP1", "10.0.0.5", 10, kDef},
      {"[General]\nHeartTimeoutMs=1000\n", "GENERAL", "heartTIMEOUTms", "1000", 1000, 1000},
      {"[ A ]\n  Key  =   spaced value  \t\n", " a", "key ", "spaced value", 0, kDef},
      {"[A]\nK=\" quoted \"\n", "A", "K", " quoted ", 0, kDef},
      {"[A]\nK='x'\n", "A", "K", "x", 0, kDef},
      {"[A]\nK=\"\"x\"\"\n", "A", "K", "\"x\"", 0, kDef},
      {"[A]\nK=\"open\n", "A", "K", "\"open", 0, kDef},
      {"[A]\nK=\"12\"\n", "A", "K", "12", 12, 12},
      {"[A]\nK=1\nK=2\n", "A", "K", "1", 1, 1},
      {"[A]\nX=1\n[B]\nK=9\n[a]\nK=3\nX=2\n", "A", "K", "3", 3, 3},
      {"[A]\nX=1\n[B]\nK=9\n[a]\nK=3\nX=2\n", "a", "X", "1", 1, 1},
      {"[A]\nK=12abc\n", "A", "K", "12abc", 12, kDef},
      {"[A]\nK=abc\n", "A", "K", "abc", 0, kDef},
      {"[A]\nK=0x1F\n", "A", "K", "0x1F", 0, 31},
      {"[A]\nK=0X10\n", "A", "K", "0X10", 0, 16},
      {"[A]\nK=0x\n", "A", "K", "0x", 0, kDef},
      {"[VOX]\nOnLevel=-35\n", "VOX", "OnLevel", "-35", -35, -35},
      {"[A]\nK=+7\n", "A", "K", "+7", 7, 7},
      {"[A]\nK=1 ; note\n", "A", "K", "1 ; note", 1, kDef},
      {"[A]\nK=99999999999\n", "A", "K", "99999999999", INT_MAX, kDef},
      {"[A]\nK=-99999999999\n", "A", "K", "-99999999999", INT_MIN, kDef},
      {"[A]\nK=\n", "A", "K", "", kDef, kDef},
      {"[A]\nK=1\n", "A", "Missing", nullptr, kDef, kDef},
      {"[A]\nK=1\n", "B", "K", nullptr, kDef, kDef},
      {"K=1\n[A]\n", "A", "K", nullptr, kDef, kDef},
      {"[A]\n;K=1\n", "A", "K", nullptr, kDef, kDef},
      {"[A\nK=1\n", "A", "K", nullptr, kDef, kDef},
      {"[A] trailing\r\nK=v\r\n", "A", "K", "v", 0, kDef},
      {"\xEF\xBB\xBF[A]\nK=5", "A", "K", "5", 5, 5},
      {"", "A", "K", nullptr, kDef, kDef},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "text: " << c.text << " [" << c.section << "] " << c.key);
    put(c.text);
    const IniFile ini(path_);
    EXPECT_EQ(ini.read_string(c.section, c.key, "DEF"), c.string ? c.string : "DEF");
    EXPECT_EQ(ini.has_key(c.section, c.key), c.string != nullptr);
    EXPECT_EQ(ini.read_int(c.section, c.key, kDef), c.lenient);
    EXPECT_EQ(ini.read_int_strict(c.section, c.key, kDef), c.strict);
    // `kDef` is not zero, so rows that fall back to it expect the `true` passed here as default.
    // "abc" therefore reads as true, although `read_int` gives 0 for it.
    EXPECT_EQ(ini.read_bool(c.section, c.key, true), c.strict != 0);
  }
}

TEST_F(IniFileTest, ListsSectionsAndKeysOnceInFileOrder) {
  put("; head\n[Network]\nCount=2\nIP1=a\n\n[Web]\nPort=1\n[network]\nip1=b\nIP2=c\n");
  const IniFile ini(path_);
  // Repeated names are merged under their first spelling: [network] adds to "Network", its ip1 is
  // already listed as "IP1", and only IP2 is new.
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Network", "Web"}));
  EXPECT_EQ(ini.keys("NETWORK"), (std::vector<std::string>{"Count", "IP1", "IP2"}));
  EXPECT_TRUE(ini.keys("Missing").empty());
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLines) {
  put("; settings\r\n"
      "[General]\r\n"
      "Name = old ; kept spacing\r\n"
      "; comment between keys\r\n"
      "Port=1\r\n"
      "\r\n"
      "; about Web\r\n"
      "[Web]\r\n"
      "RunPort=83\r\n");
  IniFile ini(path_);
  // The steps build on one another: `expected` is the whole file after this step and all those
  // before it, so their order matters.
  struct Step {
    std::function<std::error_code()> op;
    const char* expected;
  };
  // A new value keeps the key's spelling and the spacing around the equals sign but replaces the
  // rest of the line, including "; kept spacing". An added key goes after the last key of its
  // section, ahead of the blank line and comment that precede [Web]. Erasing [Web] leaves "; about
  // Web", because that line stands above the header and so belongs to [General]. Erasing a missing
  // key succeeds and changes nothing.
  const Step steps[] = {
      {[&] { return ini.write_string("general", "NAME", "new"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nPort=1\r\n\r\n"
       "; about Web\r\n[Web]\r\nRunPort=83\r\n"},
      {[&] { return ini.write_int("General", "Added", -5); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nPort=1\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n[Web]\r\nRunPort=83\r\n"},
      {[&] { return ini.write_string("Mail", "To", "a@b"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nPort=1\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n[Web]\r\nRunPort=83\r\n\r\n[Mail]\r\nTo=a@b\r\n"},
      {[&] { return ini.erase_key("GENERAL", "port"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n[Web]\r\nRunPort=83\r\n\r\n[Mail]\r\nTo=a@b\r\n"},
      {[&] { return ini.erase_section("web"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n[Mail]\r\nTo=a@b\r\n"},
      {[&] { return ini.erase_section("Mail"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n"},
      {[&] { return ini.erase_key("General", "Missing"); },
       "; settings\r\n[General]\r\nName = new\r\n; comment between keys\r\nAdded=-5\r\n"
       "\r\n; about Web\r\n"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(steps[i].op());
    EXPECT_EQ(get(), steps[i].expected);
  }
  EXPECT_EQ(ini.read_string("General", "Name"), "new");
  EXPECT_EQ(ini.read_int("General", "Added", 0), -5);
  EXPECT_FALSE(ini.has_key("Web", "RunPort"));
  // A new object has to get the value from the file, which shows that the change was really
  // stored.
  EXPECT_EQ(IniFile(path_).read_string("general", "name"), "new");
}

TEST_F(IniFileTest, WriteManyCreatesTheFileWithItsMode) {
  // The second argument is the mode for a file that has to be created; without one, as for `plain`
  // below, it is 0644.
  IniFile secrets(path_, 0600);
  EXPECT_FALSE(secrets.exists());
  ASSERT_FALSE(secrets.write_many({{"Network", "Count", "1"}, {"Network", "Password1", "enc1:x"}}));
  EXPECT_TRUE(secrets.exists());
  EXPECT_EQ(get(), "[Network]\nCount=1\nPassword1=enc1:x\n");
  EXPECT_EQ(mode_of(path_), 0600u);

  const fs::path plain = dir_ / "plain.ini";
  ASSERT_FALSE(IniFile(plain).write_string("A", "K", "v"));
  EXPECT_EQ(mode_of(plain), 0644u);

  // An existing file keeps its mode, and a link stays a link to the file it named.
  fs::permissions(plain, static_cast<fs::perms>(0640));
  const fs::path link = dir_ / "link.ini";
  // The folder now holds test.ini, plain.ini and link.ini, the three entries counted at the end.
  fs::create_symlink(plain, link);
  // The write has to reach the file behind the link. Renaming a new file over the link's own name
  // would turn the link into a plain file.
  ASSERT_FALSE(IniFile(link).write_string("A", "K", "w"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(mode_of(plain), 0640u);
  EXPECT_EQ(IniFile(plain).read_string("A", "K"), "w");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(IniFileTest, WriteManyRemovesKeysInTheSameRewrite) {
  put("; boxes\n[Network]\nCount=3\nIP3=c\n[Other]\nIP3=kept\n[network]\nip3=again\nPort3=1\n");
  IniFile ini(path_);
  // An erasure covers all sections of that name, so "ip3=again" under the second [network] goes as
  // well, while IP3 under [Other] stays. The missing key is no error.
  ASSERT_FALSE(ini.write_many(
      {{"Network", "Count", "2"}},
      {{"Network", "IP3", {}}, {"Network", "Port3", {}}, {"Network", "Missing", {}}}));
  EXPECT_EQ(get(), "; boxes\n[Network]\nCount=2\n[Other]\nIP3=kept\n[network]\n");
  EXPECT_EQ(ini.read_string("Network", "IP3", "none"), "none");
  // A refused erasure writes nothing either.
  EXPECT_EQ(ini.write_many({{"Network", "Count", "1"}}, {{"Network", "", {}}}),
            std::make_error_code(std::errc::invalid_argument));
  // Still 2, not 1: the bad erasure stopped the valid value in the same call from being written.
  EXPECT_EQ(ini.read_string("Network", "Count"), "2");
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFileAndWritesNothing) {
  const std::string original = "[A]\nK=1\n";
  put(original);
  IniFile ini(path_);
  using namespace std::string_literals;
  struct Case {
    std::string section, key, value;
    std::errc error;
  };
  // Each rejected text would read back as something else. A line break in a value starts a new
  // line, "]" closes the header early, "K=" splits at its own equals sign and ";K" becomes a
  // comment. The `s` suffix keeps the text after the null byte. In the last case \xC3 opens a
  // two-byte UTF-8 sequence that "(" cannot complete.
  const Case cases[] = {
      {"A", "K", "two\r\nlines", std::errc::invalid_argument},
      {"A", "K", "line\nbreak", std::errc::invalid_argument},
      {"A", "K", "nul\0inside"s, std::errc::invalid_argument},
      {"A", "K\n", "1", std::errc::invalid_argument},
      {"A\r", "K", "1", std::errc::invalid_argument},
      {"A]", "K", "1", std::errc::invalid_argument},
      {"A", "K=", "1", std::errc::invalid_argument},
      {"A", ";K", "1", std::errc::invalid_argument},
      {"A", " ", "1", std::errc::invalid_argument},
      {"", "K", "1", std::errc::invalid_argument},
      {"A", "K", "\xC3(", std::errc::illegal_byte_sequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key + "=" + c.value);
    EXPECT_EQ(ini.write_string(c.section, c.key, c.value), std::make_error_code(c.error));
    // The valid pair comes first, so code that wrote pairs as it went would leave "Other" in the
    // file.
    EXPECT_EQ(ini.write_many({{"A", "Other", "ok"}, {c.section, c.key, c.value}}),
              std::make_error_code(c.error));
    EXPECT_EQ(get(), original);
  }
  EXPECT_EQ(ini.read_string("A", "K"), "1");

  IniFile fresh(dir_ / "never.ini");
  EXPECT_TRUE(fresh.write_string("A", "K", "a\nb"));
  EXPECT_FALSE(fs::exists(dir_ / "never.ini"));
}

TEST_F(IniFileTest, ThreadsWritingOneFileLoseNothing) {
  constexpr int kWrites = 200;
  auto writer = [this](const std::string& prefix) {
    // Each thread has its own object for the same path, so the writes must be kept apart between
    // objects, not just within one. Otherwise two rewrites that overlap could each drop the
    // other's new key.
    IniFile ini(path_);
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_FALSE(ini.write_int("Keys", prefix + std::to_string(i), i));
    }
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  const IniFile ini(path_);
  EXPECT_EQ(ini.keys("Keys").size(), 2u * kWrites);
  for (int i = 0; i < kWrites; ++i) {
    const std::string n = std::to_string(i);
    // The default -1 is never written, so a lost key cannot pass for a stored value.
    EXPECT_EQ(ini.read_int("Keys", std::string("A").append(n), -1), i);
    EXPECT_EQ(ini.read_int("Keys", std::string("B").append(n), -1), i);
  }
}

TEST_F(IniFileTest, ReadsGb18030AndWritesItBackAsUtf8) {
  // "[线路]\n名称=销售部 €\n其它=1\n" in GB18030.
  put("[\xCF\xDF\xC2\xB7]\n\xC3\xFB\xB3\xC6=\xCF\xFA\xCA\xDB\xB2\xBF "
      "\xA2\xE3\n\xC6\xE4\xCB\xFC=1\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.read_string("线路", "名称"), "销售部 €");
  ASSERT_FALSE(ini.write_string("线路", "其它", "2"));
  // The name line was not the one written, yet it is converted too, so the file does not end up
  // with two encodings.
  EXPECT_EQ(get(), "[线路]\n名称=销售部 €\n其它=2\n");
}

// One stray line neither changes how the others read nor is changed itself;
// a line of GB18030 in a UTF-8 file reads and is written back as UTF-8.
TEST_F(IniFileTest, ALineNoEncodingReadsIsKeptByteForByte) {
  // "[线路]\n名称=销售部\n" in UTF-8, a GB18030 "备注=你好" and two lines
  // that neither reads, one with CR LF ends.
  const std::string stray_comment = "; \xFF\xFE operator's note";
  const std::string stray_key = "Stray=\xC3(\x80";
  put("\xEF\xBB\xBF[\xE7\xBA\xBF\xE8\xB7\xAF]\r\n"
      "\xE5\x90\x8D\xE7\xA7\xB0=\xE9\x94\x80\xE5\x94\xAE\xE9\x83\xA8\r\n" +
      stray_comment + "\r\n" + stray_key + "\r\n\xB1\xB8\xD7\xA2=\xC4\xE3\xBA\xC3\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.read_string("线路", "名称"), "销售部");
  EXPECT_EQ(ini.read_string("线路", "备注"), "你好");
  // Each unreadable byte reads as U+FFFD, which is EF BF BD in UTF-8: one for \xC3 and one for
  // \x80, with the "(" between them intact.
  EXPECT_EQ(ini.read_string("线路", "Stray"), "\xEF\xBF\xBD(\xEF\xBF\xBD");
  ASSERT_FALSE(ini.write_string("线路", "其它", "2"));
  // The byte order mark stays, the added line takes the file's CR LF ends, and the strays keep
  // their bytes because a replacement character written back would destroy them.
  EXPECT_EQ(get(), "\xEF\xBB\xBF[线路]\r\n名称=销售部\r\n" + stray_comment + "\r\n" + stray_key +
                       "\r\n备注=你好\r\n其它=2\r\n");
  // A write to the stray key itself replaces its line.
  ASSERT_FALSE(ini.write_string("线路", "Stray", "fixed"));
  EXPECT_EQ(get(), "\xEF\xBB\xBF[线路]\r\n名称=销售部\r\n" + stray_comment +
                       "\r\nStray=fixed\r\n备注=你好\r\n其它=2\r\n");
}

}  // namespace
}  // namespace kelvane::platform
