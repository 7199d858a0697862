// The settings dialog's device tab on a real "tavo.ini", and the main
// window's word when the device library found no box.
#include "device_list_tab.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/config/language_file.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::desktop::testing {
namespace {

// Tests the tab by itself, without a main window or recorder, against an ini file in a temporary
// folder.
class DeviceListTabTest : public ::testing::Test {
 protected:
  // The secret box is set before any load or save, as the tab needs it for the stored passwords.
  DeviceListTabTest() { tab_.SetSecretBox(secrets_); }

  std::filesystem::path Ini() const { return home_ / "tavo.ini"; }
  template <class T>
  T* Child(const char* name) {
    return Find<T>(tab_, name);
  }
  QTreeWidget* List() { return Child<QTreeWidget>("lvDev"); }
  void Type(const char* edit, const QString& text) { Child<QLineEdit>(edit)->setText(text); }
  // A click on a disabled button does nothing in Qt, so that case is reported here. The assertion
  // leaves only this helper, and the test itself goes on.
  void Click(const char* button) {
    QPushButton* b = Child<QPushButton>(button);
    ASSERT_TRUE(b->isEnabled()) << button;
    b->click();
  }
  void Select(int row) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    List()->setCurrentItem(item);
    item->setSelected(true);
  }
  QStringList Column(int column) {
    QStringList texts;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      texts << List()->topLevelItem(i)->text(column);
    return texts;
  }
  // Opens the file anew on each call and so sees the latest save. The fallback tells a key that is
  // absent from one that is empty.
  std::string Value(const std::string& key) const {
    return platform::IniFile(Ini()).read_string("Network", key, "<missing>");
  }
  void Save() {
    QString error;
    ASSERT_TRUE(tab_.SaveDevices(Ini(), error)) << error.toStdString();
  }

  // The order matters: the key file lies in the folder, and the tab uses the secret box, so each
  // is built before and destroyed after what depends on it.
  core::testing::TempHome home_;
  platform::SecretBox secrets_{home_ / "secret.key"};
  DeviceListTab tab_;
};

TEST_F(DeviceListTabTest, LoadsTheFileWithoutCountingItAsAnEdit) {
  home_.Write("tavo.ini",
              "[LocalIP]\nIP=127.0.0.1\nPort=8100\n[Network]\nConnMode=2\nCount=2\n"
              "Serial1=SN-1\nBoard1ChanCount=16\nIP2=10.0.0.2\nPort2=7010\n");
  tab_.LoadDevices(Ini());
  tab_.ApplyConnModeRule();
  EXPECT_EQ(tab_.objectName(), QStringLiteral("tabDevice"));
  // Loading changes the same widgets that a user edits, and those changes must not set the flag.
  EXPECT_FALSE(tab_.DeviceListEdited());
  EXPECT_EQ(Child<QComboBox>("comboLocalIP")->currentText(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Child<QLineEdit>("editLocalPort")->text(), QStringLiteral("8100"));
  // The file counts modes from 1 and the list from 0, so ConnMode=2 selects index 1.
  EXPECT_EQ(Child<QComboBox>("comboConnMode")->currentIndex(), 1);
  EXPECT_EQ(Column(0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(Column(1), (QStringList{QString(), QStringLiteral("10.0.0.2")}));
  // Each box lacks some keys in the file. Box 1 has no port and shows 6000, while box 2 has its
  // own 7010; in the next column box 2 has no channel count and shows 8.
  EXPECT_EQ(Column(2), (QStringList{QStringLiteral("6000"), QStringLiteral("7010")}));
  EXPECT_EQ(Column(3), (QStringList{QStringLiteral("16"), QStringLiteral("8")}));
  EXPECT_EQ(Column(4), (QStringList{QStringLiteral("SN-1"), QString()}));
  // The boxes connect: they are known by serial.
  EXPECT_FALSE(Child<QLineEdit>("editDeviceIP")->isEnabled());
  EXPECT_FALSE(Child<QSpinBox>("editPort")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>("editSerial")->isEnabled());
}

// One combination of mode and typed fields, with the state the add button must then have.
struct AddButtonCase {
  int mode;
  const char* address;
  const char* serial;
  bool enabled;
};

class DeviceListTabAddButtonTest : public DeviceListTabTest,
                                   public ::testing::WithParamInterface<AddButtonCase> {};

// Mode 0 asks for a complete address and mode 1 for a serial. The field that belongs to the other
// mode does not enable the button.
TEST_P(DeviceListTabAddButtonTest, TheAddButtonFollowsTheModesField) {
  const AddButtonCase& c = GetParam();
  Child<QComboBox>("comboConnMode")->setCurrentIndex(c.mode);
  Type("editDeviceIP", QString::fromUtf8(c.address));
  Type("editSerial", QString::fromUtf8(c.serial));
  EXPECT_EQ(Child<QPushButton>("btnAddDev")->isEnabled(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceListTabAddButtonTest,
                         ::testing::Values(AddButtonCase{0, "1.2.3.", "", false},
                                           AddButtonCase{0, "1.2.3.4", "", true},
                                           AddButtonCase{0, "", "SN-1", false},
                                           AddButtonCase{1, "", "SN-1", true},
                                           AddButtonCase{1, "1.2.3.4", "", false}));

TEST_F(DeviceListTabTest, TheConnectionModeAloneIsAnEdit) {
  // No file has been written here, so the tab starts with an empty list.
  tab_.LoadDevices(Ini());
  // Clears the flag, so that the mode change alone can set it again.
  tab_.SetDeviceListEdited(false);
  Child<QComboBox>("comboConnMode")->setCurrentIndex(1);
  EXPECT_TRUE(tab_.DeviceListEdited());
  Save();
  EXPECT_EQ(Value("ConnMode"), "2");
  // An empty list is saved too, with its count written out as 0.
  EXPECT_EQ(Value("Count"), "0");
}

TEST_F(DeviceListTabTest, AddReplaceMoveAndDeleteEditTheFile) {
  tab_.LoadDevices(Ini());
  for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    Type("editDeviceIP", QString::fromLatin1(address));
    // The blanks around the name are dropped: it comes back as "ops" in the field and in the file.
    Type("editUserName", QStringLiteral(" ops "));
    Type("editPassword", QStringLiteral("pw"));
    Child<QComboBox>("comboChanNum")->setCurrentIndex(4);  // 16
    Child<QComboBox>("comboBoardType")->setCurrentIndex(1);
    Click("btnAddDev");
    // Adding clears the fields, which is why each pass of the loop types everything again.
    EXPECT_TRUE(Child<QLineEdit>("editDeviceIP")->text().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>("editPassword")->text().isEmpty());
  }
  EXPECT_TRUE(tab_.DeviceListEdited());
  // Replacing needs a box that was brought back into the fields, and none has been yet.
  EXPECT_FALSE(Child<QPushButton>("btnEditDev")->isEnabled());

  // A double click brings a box back into the fields; the edit replaces it.
  Select(1);
  EXPECT_TRUE(Child<QPushButton>("btnDelDev")->isEnabled());
  // The signal is emitted directly, as the tab is never shown and has no place to double-click.
  Q_EMIT List()->itemDoubleClicked(List()->topLevelItem(1), 0);
  EXPECT_EQ(Child<QLineEdit>("editDeviceIP")->text(), QStringLiteral("10.0.0.2"));
  EXPECT_EQ(Child<QLineEdit>("editUserName")->text(), QStringLiteral("ops"));
  EXPECT_EQ(Child<QLineEdit>("editPassword")->text(), QStringLiteral("pw"));
  EXPECT_EQ(Child<QComboBox>("comboChanNum")->currentText(), QStringLiteral("16"));
  Child<QSpinBox>("editPort")->setValue(6100);
  Click("btnEditDev");
  EXPECT_EQ(Column(2).at(1), QStringLiteral("6100"));

  // Row 1 trades places with row 0, so 1, 2, 3 becomes 2, 1, 3.
  Click("btnDevUp");
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1"),
                                    QStringLiteral("10.0.0.3")}));
  Click("btnDelDev");  // the moved box stays selected
  // The numbers in the first column are given out afresh after a deletion and leave no gap.
  EXPECT_EQ(Column(0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3")}));

  Save();
  EXPECT_EQ(Value("Count"), "2");
  EXPECT_EQ(Value("IP2"), "10.0.0.3");
  EXPECT_EQ(Value("User2"), "ops");
  // The key holds the box number and its channel count, here box 2 with 16 channels. Index 1 of
  // the board type list is stored as 5, so index and stored value differ.
  EXPECT_EQ(Value("Board2Chan16Type"), "5");
  EXPECT_EQ(Value("IP3"), "<missing>");
  // The password typed as "pw" must reach the file only in protected form.
  EXPECT_TRUE(platform::SecretBox::is_protected(Value("Password1")));
  // A second tab with the same secret box reads the file back, which shows that a saved list can
  // be loaded again.
  DeviceListTab again;
  again.SetSecretBox(secrets_);
  again.LoadDevices(Ini());
  EXPECT_EQ(Find<QTreeWidget>(again, "lvDev")->topLevelItemCount(), 2);
}

TEST_F(DeviceListTabTest, AFileThatCannotBeWrittenIsReported) {
  // A folder under the file's name makes the write fail whatever rights the user has.
  std::filesystem::create_directory(Ini());
  QString error;
  EXPECT_FALSE(tab_.SaveDevices(Ini(), error));
  EXPECT_FALSE(error.isEmpty());
}

// The settings dialog's section of both language files translates the tab's
// components, and the common section gives the texts of its lists.
TEST_F(DeviceListTabTest, BothLanguageFilesTranslateTheTab) {
  ForEachShippedLanguage([this](const core::TLanguageFile& language) {
    const auto lines = language.FormSection("TSysSettingsForm");
    ASSERT_FALSE(lines.empty());
    // The section is the whole dialog's; its other lines are the dialog's test's.
    int tab_lines = 0;
    for (const core::FormLine& line : lines) {
      QObject* component =
          line.component.empty() ? nullptr : tab_.findChild<QObject*>(ToQString(line.component));
      // Skips lines for the dialog itself, which name no component, and lines for components
      // outside this tab.
      if (component == nullptr) continue;
      ++tab_lines;
      ASSERT_TRUE(SetProp(component, line.property, line.value)) << line.component;
    }
    // Guards against a loop that matched nothing and so passed without checking anything.
    EXPECT_GE(tab_lines, 10);
    tab_.TranslateLists(language);
    const QString mobile = ToQString(language.GetText("BoardType.AllMobileChan"));
    // Were this text empty, the comparison below could hold without any translation.
    EXPECT_FALSE(mobile.isEmpty());
    EXPECT_EQ(Child<QComboBox>("comboBoardType")->itemText(1), mobile);
    EXPECT_EQ(Child<QComboBox>("comboConnMode")->itemText(1),
              ToQString(language.GetText("RunItems.PCPassiveMode")));
    EXPECT_EQ(List()->headerItem()->text(4), ToQString(language.GetText("ColDev.HWSerial")));
  });
  // The Chinese file is applied last, so its text is the one that remains.
  EXPECT_EQ(Child<QPushButton>("btnAddDev")->text(), QStringLiteral("增加"));
}

// Needs the main window and the fake device library, hence the desktop fixture and not the tab's
// own.
TEST_F(DesktopTest, TheStatusBarSaysWhenNoBoxIsConfigured) {
  // Set before the window exists, so the answer is in place whenever the devices are initialised.
  device_.init_result = -3;  // the library's answer to a file without boxes
  auto window = MakeWindow();
  window->show();
  QLabel* status = Find<QLabel>(*window, "statusDevices");
  // Find only records a failure and returns null, so the test has to stop here before it uses the
  // label.
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisibleTo(window.get()));
  EXPECT_EQ(status->text(), Default(core::TextId::MsgNoBoxConfigured));
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
