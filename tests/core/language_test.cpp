/*
 * Checks the path of a text from a language file to the screen: TLanguageFile reads the ini,
 * LoadLanguage builds a whole new text set from it, and readers take that set as one snapshot from
 * Texts. Built-in Chinese texts serve until a file is loaded. Other tests cover the form sections,
 * the quoted string lists inside them and the export of a form template.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/config/language_file.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// Points at the language files in the source tree, so the tests read what is shipped and not a
// copy.
const std::filesystem::path kLangDir =
    std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";

class LanguageTest : public ::testing::Test {
 protected:
  // InitGlobals returns an error that is false on success. The state lives in the subfolder home,
  // apart from the Lang files the tests write.
  LanguageTest()
      : secrets_(home_.path() / "secret.key"), state_(home_.path() / "home", secrets_, clock_) {
    EXPECT_FALSE(state_.InitGlobals());
  }
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  TLanguageFile lang_;
};

TEST_F(LanguageTest, ShippedFilesCarryEveryKey) {
  const platform::IniFile english(kLangDir / "English.ini");
  const platform::IniFile chinese(kLangDir / "简体中文.ini");
  ASSERT_TRUE(english.exists());
  ASSERT_TRUE(chinese.exists());
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<TextId>(i);
    const std::string key(TextKey(id));
    EXPECT_TRUE(english.has_key("common", key)) << key;
    EXPECT_FALSE(english.read_string("common", key).empty()) << key;
    // This label is left out because its built-in text, 对方姓名, is its own, while a loaded file
    // gives it the text of Col.CallerName.
    if (id != TextId::CallerNameLabel) {
      EXPECT_EQ(chinese.read_string("common", key), TextDefault(id)) << key;
    }
  }
}

TEST_F(LanguageTest, BuiltInDefaultsUntilALanguageIsLoaded) {
  auto texts = state_.Texts.get();
  EXPECT_EQ((*texts)[TextId::LogRing], "[%s] 振铃[第%d次]");
  EXPECT_EQ((*texts)[TextId::ColCallerName], "主叫名称");
  EXPECT_EQ((*texts)[TextId::CallerNameLabel], "对方姓名");
  EXPECT_EQ((*texts)[TextId::WebCharset], "UTF-8");
  // No file loaded: LoadLanguage keeps the texts rather than blanking them.
  state_.LoadLanguage(lang_);
  EXPECT_EQ((*state_.Texts.get())[TextId::LogRing], "[%s] 振铃[第%d次]");
}

TEST_F(LanguageTest, MissingKeysGiveEmptyTextsExceptTheWebBackground) {
  home_.Write(
      "Lang/Partial.ini",
      "[common]\nlog.devname=Line %d\nWeb.BottomBGColor=\nCol.CallerName=Name\n[menus]\nm1=File\n");
  ASSERT_TRUE(lang_.SetFileName(home_.path() / "Lang/Partial.ini"));
  EXPECT_EQ(lang_.GetText("LOG.DEVNAME"), "Line %d");  // keys compare without case
  // An absent key and an empty value look the same through GetText.
  EXPECT_EQ(lang_.GetText("Log.Ring"), "");
  ASSERT_EQ(lang_.MenusLines().size(), 1u);

  state_.ChannelTable.ChannelCount = 3;
  state_.ChannelTable.rows[1].LinePro.LineName = "Sales";
  state_.LoadLanguage(lang_);
  auto texts = state_.Texts.get();
  // A loaded file replaces the whole set; a key it lacks does not fall back to the built-in text.
  EXPECT_EQ((*texts)[TextId::LogRing], "");
  // The key is present but empty, and the colour still gets its default.
  EXPECT_EQ((*texts)[TextId::WebBottomBGColor], "#006060");
  EXPECT_EQ((*texts)[TextId::ColCallerName], "Name");
  EXPECT_EQ((*texts)[TextId::CallerNameLabel], "Name");
  EXPECT_EQ(state_.ChannelTable.rows[0].DisplayName, "Line 1");
  EXPECT_EQ(state_.ChannelTable.rows[1].DisplayName, "Sales");
  EXPECT_EQ(state_.ChannelTable.rows[2].DisplayName, "Line 3");
  EXPECT_EQ(state_.ChannelTable.rows[3].DisplayName, "");  // beyond ChannelCount
}

TEST_F(LanguageTest, AnOlderFileInGb18030IsReadAsChinese) {
  // These four bytes are not valid UTF-8 but are two characters in GB18030.
  home_.Write("Lang/Old.ini", "[common]\nLog.Ring=\xd5\xf1\xc1\xe5\n");
  ASSERT_TRUE(lang_.SetFileName(home_.path() / "Lang/Old.ini"));
  EXPECT_EQ(lang_.GetText("Log.Ring"), "振铃");
}

TEST_F(LanguageTest, SetFileNameKeepsTheOldFileWhenTheNewOneIsMissing) {
  ASSERT_TRUE(lang_.SetFileName(kLangDir / "English.ini"));
  // False means that the file did not change, which covers both a missing file and one already in
  // use.
  EXPECT_FALSE(lang_.SetFileName(kLangDir / "English.ini"));  // already current
  EXPECT_FALSE(lang_.SetFileName(home_.path() / "Lang/Klingon.ini"));
  EXPECT_EQ(lang_.FileName(), kLangDir / "English.ini");
  state_.LoadLanguage(lang_);
  EXPECT_EQ((*state_.Texts.get())[TextId::LogRing], "[%s] Ringing [%d]");
}

TEST_F(LanguageTest, WebThreadsReadWholeTextSetsWhileTheLanguageChanges) {
  TLanguageFile chinese;
  ASSERT_TRUE(lang_.SetFileName(kLangDir / "English.ini"));
  ASSERT_TRUE(chinese.SetFileName(kLangDir / "简体中文.ini"));
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        // The snapshot is taken once per round; calling get for each text could fetch two
        // different languages.
        auto texts = state_.Texts.get();  // one page is built from one set
        const bool english = (*texts)[TextId::WebSearch] == "Search";
        // Both texts must agree on being English or not. The built-in set read before the first
        // load is Chinese in both, so it counts as whole too.
        if (english != ((*texts)[TextId::WebLogOut] == "Log out")) ++mixed;
      }
    });
  }
  // Even rounds load English and odd rounds Chinese, so every load after the first changes the
  // language under the readers.
  for (int i = 0; i < 200; ++i)
    state_.LoadLanguage(i % 2 ? chinese : lang_);
  done = true;
  // The readers use local variables by reference, so they must end before the count is read and
  // the test returns.
  for (auto& r : readers)
    r.join();
  EXPECT_EQ(mixed.load(), 0);
}

TEST_F(LanguageTest, FormSectionLinesInFileOrder) {
  home_.Write("Lang/Forms.ini",
              "[TMainForm]\n.Caption=Recorder\n btnOk . Caption =OK\nlblEmpty.Caption=\n"
              "cbMode.Items=One|\"Two words\"\n");
  ASSERT_TRUE(lang_.SetFileName(home_.path() / "Lang/Forms.ini"));
  // Section names compare without case, as keys do.
  const auto lines = lang_.FormSection("tmainform");
  ASSERT_EQ(lines.size(), 4u);
  // A line that starts with a dot has no component and sets a property of the form itself.
  EXPECT_EQ(lines[0].component, "");
  EXPECT_EQ(lines[0].property, "Caption");
  EXPECT_EQ(lines[0].value, "Recorder");
  // Spaces around the component and the property are trimmed.
  EXPECT_EQ(lines[1].component, "btnOk");
  EXPECT_EQ(lines[1].property, "Caption");
  // A line with an empty value is still returned, so a form can blank a caption.
  EXPECT_EQ(lines[2].value, "");
  // The value is handed on with its quotes, which SplitStringList needs to keep the two words
  // together.
  EXPECT_EQ(SplitStringList(lines[3].value), (std::vector<std::string>{"One", "Two words"}));
  EXPECT_TRUE(lang_.FormSection("TOther").empty());
}

TEST(StringListTest, SplitAndJoin) {
  // Outside quotes a space separates items just as the bar does.
  EXPECT_EQ(SplitStringList("One|Two words"), (std::vector<std::string>{"One", "Two", "words"}));
  EXPECT_EQ(SplitStringList("One|\"Two words\""), (std::vector<std::string>{"One", "Two words"}));
  // Inside quotes a doubled quote stands for one quote character.
  EXPECT_EQ(SplitStringList("\"say \"\"hi\"\"\"|x"), (std::vector<std::string>{"say \"hi\"", "x"}));
  EXPECT_EQ(SplitStringList("a||b"), (std::vector<std::string>{"a", "", "b"}));
  // Empty text is a list of no items, so a list holding one empty item has to be written
  // differently. The round trip below covers both.
  EXPECT_EQ(SplitStringList(""), std::vector<std::string>{});
  for (const std::vector<std::string>& lines : std::vector<std::vector<std::string>>{
           {"plain", "two words", "a|b", "q\"uote", ""}, {""}, {}, {"", ""}, {"tab\there"}}) {
    EXPECT_EQ(SplitStringList(JoinStringList(lines)), lines) << JoinStringList(lines);
  }
}

TEST_F(LanguageTest, ExportFormWritesTemplateAndKeepsOtherKeys) {
  const auto file = home_.path() / "Lang/default.ini";
  home_.Write("Lang/default.ini", "[TMainForm]\nbtnOld.caption=Kept\nbtnOk.caption=Old\n");
  // The form's own caption goes under a key with no component, and existing keys that the export
  // does not name are kept.
  ASSERT_TRUE(ExportForm(file, "TMainForm", "caption", std::string("Main"),
                         {{"btnOk", "OK"}, {"lblNone", ""}, {"cbList", "\"a b\"|\"c d\""}}));
  const platform::IniFile ini(file);
  EXPECT_EQ(ini.read_string("TMainForm", "btnOld.caption"), "Kept");
  EXPECT_EQ(ini.read_string("TMainForm", "btnOk.caption"), "OK");
  EXPECT_EQ(ini.read_string("TMainForm", ".caption"), "Main");
  // A component with an empty text gets no line in the template.
  EXPECT_FALSE(ini.has_key("TMainForm", "lblNone.caption"));
  // A value that begins and ends with a quote survives the reader's unquoting.
  EXPECT_EQ(ini.read_string("TMainForm", "cbList.caption"), "\"a b\"|\"c d\"");
  // The folder is missing, so the file cannot be written and the export returns false.
  EXPECT_FALSE(
      ExportForm(home_.path() / "no/such/dir/x.ini", "T", "caption", std::string("x"), {}));
}

}  // namespace
}  // namespace kelvane::core
