/*
 * Drives the device manager's window and its address dialog through their real widgets, with two
 * simulated boxes on loopback as the network. The fixture starts the boxes and points the window's
 * search options at them; a test then triggers actions, runs the event loop until rows or messages
 * appear, and reads the widgets back. Widgets are found by object name and list columns by index,
 * so renaming or reordering them breaks the tests. The file has its own main because a
 * QApplication must exist before the first widget.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "../boxsim/hex_fixture.h"
#include "boxsim/discovery_box.h"
#include "ip_address_dialog.h"
#include "settings.h"

namespace kelvane::devmgr {
namespace {

using boxsim::DiscoveryBox;
using boxsim::DiscoveryBoxConfig;
using platform::Endpoint;
using platform::UdpSocket;

constexpr std::uint32_t kLocalhost = 0x7f000001;
constexpr int kDeadlineMs = 5000;

// Takes null, so a missing message box shows up as a failed text comparison and not as a crash.
QString text_of(const QMessageBox* box) {
  return box == nullptr ? QString() : box->text();
}

// The message box the widget shows now, if any; closing it deletes it.
QMessageBox* shown_message(QWidget* owner) {
  // Message boxes at any depth below the owner are searched, and one already closed may still be
  // waiting for its deletion, hence the test for visibility.
  for (QMessageBox* box : owner->findChildren<QMessageBox*>()) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscoveryBoxConfig second;
    second.settings.address = {192, 168, 1, 101};
    second.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f};
    second.serial = "BX4A000000000002";
    for (const auto& config : {DiscoveryBoxConfig{}, second}) {
      boxes_.push_back(std::make_unique<DiscoveryBox>(config));
      ASSERT_FALSE(boxes_.back()->start());
    }
  }

  DiscoveryOptions options(std::uint16_t first_port = 0, std::uint16_t last_port = 0) {
    DiscoveryOptions options;
    options.local_address = kLocalhost;
    // A first port of 0 asks for a free range and ignores last_port. The probe closes at the end
    // of this block, before the window tries to bind the port.
    if (first_port == 0) {
      UdpSocket probe;
      EXPECT_FALSE(probe.open({kLocalhost, 0}));
      first_port = probe.local_endpoint().port;
      last_port = static_cast<std::uint16_t>(first_port + 20);
    }
    options.first_port = first_port;
    options.last_port = last_port;
    for (const auto& box : boxes_)
      options.targets.push_back(box->endpoint());
    return options;
  }

  std::unique_ptr<MainWindow> open_window(DiscoveryOptions opts) {
    auto window = std::make_unique<MainWindow>(std::move(opts), QStringLiteral("velko"));
    window->show();
    return window;
  }

  // These lookups return null when the object name does not exist, and most callers use the result
  // directly.
  static QTreeWidget* list(QWidget* window) { return window->findChild<QTreeWidget*>("lvDev"); }
  static QAction* action(QWidget* window, const char* name) {
    return window->findChild<QAction*>(name);
  }
  static QTreeWidgetItem* row_with_address(QWidget* window, const QString& address) {
    const auto found = list(window)->findItems(address, Qt::MatchExactly, 1);
    return found.isEmpty() ? nullptr : found.front();
  }
  static QString status_panel(QWidget* window, int index) {
    // Panels are counted in the order of the status bar's child labels: 0 shows the port and 1 the
    // number of boxes found. An index past the end gives an empty text.
    const auto labels = window->findChild<QStatusBar*>("StatusBar1")->findChildren<QLabel*>();
    return index < labels.size() ? labels[index]->text() : QString();
  }

  // Refreshes and waits for both boxes' rows.
  void refresh_and_wait(QWidget* window) {
    action(window, "NodeRefresh")->trigger();
    // qWaitFor keeps the event loop running, which the window needs to add rows; a plain sleep
    // would leave the list empty. A failed ASSERT here leaves just this helper, and the calling
    // test goes on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list(window)->topLevelItemCount() == 2; }, kDeadlineMs));
  }

  std::vector<std::unique_ptr<DiscoveryBox>> boxes_;
};

TEST_F(MainWindowTest, TwoBoxesGiveTwoRowsAndRefreshStartsAgain) {
  const auto window = open_window(options());
  EXPECT_EQ(list(window.get())->topLevelItemCount(), 0);  // no search before Refresh
  EXPECT_TRUE(status_panel(window.get(), 0).startsWith(QStringLiteral("使用中的 UDP 端口: ")));

  refresh_and_wait(window.get());
  EXPECT_EQ(status_panel(window.get(), 1), QStringLiteral("找到的设备数: 2"));
  // Rows are numbered from 1 in the order they were added, whichever box answered first.
  QStringList numbers;
  for (int i = 0; i < 2; ++i)
    numbers << list(window.get())->topLevelItem(i)->text(0);
  EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

  // Looked up by address because the row index depends on which box answered first.
  const QTreeWidgetItem* row = row_with_address(window.get(), QStringLiteral("192.168.1.101"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(2), QStringLiteral("255.255.255.0"));
  EXPECT_EQ(row->text(3), QStringLiteral("192.168.1.1"));
  EXPECT_EQ(row->text(4), QStringLiteral("00-1a-2b-3c-4d-5f"));
  EXPECT_EQ(row->text(5), QStringLiteral("BX4A000000000002"));
  EXPECT_EQ(row->text(6), QStringLiteral("4"));
  EXPECT_EQ(row->text(7), QStringLiteral("V2.1.0"));
  // Hours, minutes and seconds, then a space, a dot and three digits for the milliseconds, as in
  // 09:05:07 .042.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\.\\d{3}$"))
                  .match(row->text(8))
                  .hasMatch())
      << row->text(8).toStdString();

  // Refresh empties the list at once and fills it from the new search only.
  action(window.get(), "NodeRefresh")->trigger();
  // Read straight after the trigger, with no event loop run in between, so the emptying must
  // happen inside the action itself.
  EXPECT_EQ(list(window.get())->topLevelItemCount(), 0);
  EXPECT_EQ(status_panel(window.get(), 1), QStringLiteral("找到的设备数: 0"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return list(window.get())->topLevelItemCount() == 2; }, kDeadlineMs));
  // One answer for each refresh, which also confirms that opening the window sent no search.
  EXPECT_EQ(boxes_[0]->searches_answered(), 2u);
}

TEST_F(MainWindowTest, NoFreePortIsShown) {
  UdpSocket taken;
  ASSERT_FALSE(taken.open({kLocalhost, 0}));
  const auto port = taken.local_endpoint().port;
  // Equal first and last ports leave the window just the port that is already bound, and a first
  // port other than 0 keeps options from looking for a free one.
  const auto window = open_window(options(port, port));
  EXPECT_EQ(status_panel(window.get(), 0), QStringLiteral("从端口 3101 到 3300，绑定UDP端口失败!"));
}

TEST_F(MainWindowTest, SetAddressSendsTheFormOnlyWhenEveryPartConverts) {
  const auto window = open_window(options());
  refresh_and_wait(window.get());
  // The action works on the current row, so it has to be selected first; this address belongs to
  // box 0.
  list(window.get())
      ->setCurrentItem(row_with_address(window.get(), QStringLiteral("192.168.1.100")));
  action(window.get(), "NodeIPAddress")->trigger();

  // The trigger returns while the dialog is open, which lets the test fill in the form itself.
  auto* dialog = window->findChild<IpAddressDialog*>();
  ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
  auto* user = dialog->findChild<QLineEdit*>("editUserName");
  auto* password = dialog->findChild<QLineEdit*>("editPassword");
  auto* address = dialog->findChild<QLineEdit*>("editIPAddr");
  auto* mask = dialog->findChild<QLineEdit*>("editNetMask");
  auto* gateway = dialog->findChild<QLineEdit*>("editDftGW");
  auto* ok = dialog->findChild<QPushButton*>("btnOK");
  // The three address edits start with the values of the selected row.
  EXPECT_EQ(address->text(), QStringLiteral("192.168.1.100"));
  EXPECT_EQ(mask->text(), QStringLiteral("255.255.255.0"));
  EXPECT_EQ(gateway->text(), QStringLiteral("192.168.1.1"));
  EXPECT_EQ(user->text(), QStringLiteral("velko"));
  // The password cannot be edited yet, because the dialog opens with the default login word in
  // use.
  EXPECT_FALSE(password->isEnabled());
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

  struct Refused {
    const char* address;
    const char* message_part;
  };
  // The first input has three parts instead of four; the second has four, but its last does not
  // fit in a byte.
  for (const Refused& r :
       {Refused{"10.0.0", "fewer than four parts"}, Refused{"192.168.1.300", "300 is above 255"}}) {
    address->setText(QString::fromUtf8(r.address));
    QTest::mouseClick(ok, Qt::LeftButton);
    const QMessageBox* message = shown_message(dialog);
    EXPECT_TRUE(text_of(message).contains(QString::fromUtf8(r.message_part)))
        << text_of(message).toStdString();
    EXPECT_TRUE(dialog->isVisible());  // what was typed stays
    // Closed before the next round, so that shown_message cannot return the message of the
    // previous input.
    if (message != nullptr) const_cast<QMessageBox*>(message)->close();
  }

  // These values, with the login word and the box's own data, must produce exactly the bytes of
  // the fixture compared below.
  address->setText(QStringLiteral("10.1.2.3"));
  mask->setText(QStringLiteral("255.255.0.0"));
  gateway->setText(QStringLiteral("10.1.0.1"));
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());

  // The first request the box ever got is this one: the refused forms sent nothing.
  ASSERT_TRUE(boxes_[0]->wait_for_set_address_requests(1, std::chrono::seconds(5)));
  EXPECT_EQ(boxes_[0]->set_address_requests().front(),
            boxsim::testing::read_fixture("discovery_set_address.hex"));
  // The result arrives after the form has closed, so its message is looked for under the window,
  // with the event loop running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_message(window.get()) != nullptr; }, kDeadlineMs));
  EXPECT_EQ(text_of(shown_message(window.get())), QStringLiteral("操作成功!"));
}

TEST_F(MainWindowTest, DeviceSettingsOpensTheBoxPage) {
  const auto window = open_window(options());
  QString opened;
  // Takes the place of the real opener, so the test records the address and no browser starts. The
  // empty error code reports success.
  window->set_url_opener([&](const QString& url) {
    opened = url;
    return std::error_code{};
  });
  action(window.get(), "NodeDeviceSettings")->trigger();  // no row selected: nothing
  EXPECT_TRUE(opened.isEmpty());

  refresh_and_wait(window.get());
  list(window.get())
      ->setCurrentItem(row_with_address(window.get(), QStringLiteral("192.168.1.101")));
  action(window.get(), "NodeDeviceSettings")->trigger();
  // The page address is built from the address column of the selected row.
  EXPECT_EQ(opened, QStringLiteral("http://192.168.1.101/"));
}

TEST(IpAddressDialogTest, EditsAndChecks) {
  // Tests the dialog without a main window or a box. The word passed here is the default login.
  IpAddressDialog dialog(QStringLiteral("secret"));
  dialog.set_addresses(QString(), QString(), QString());
  dialog.open();
  auto* user = dialog.findChild<QLineEdit*>("editUserName");
  auto* password = dialog.findChild<QLineEdit*>("editPassword");
  auto* address = dialog.findChild<QLineEdit*>("editIPAddr");
  auto* check = dialog.findChild<QCheckBox*>("checkDefaultPass");
  auto* ok = dialog.findChild<QPushButton*>("btnOK");

  // The configured word fills both edits while the box is ticked.
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(password->text(), QStringLiteral("secret"));
  // Unticking unlocks the edits but does not clear them, so a user can change the word instead of
  // typing it anew.
  check->setChecked(false);
  EXPECT_TRUE(user->isEnabled());
  EXPECT_EQ(user->text(), QStringLiteral("secret"));  // kept

  address->setFocus();
  QTest::keyClicks(address, QStringLiteral("1a0.b0 .x0.1"));
  // Letters and spaces are dropped as they are typed, and what remains is 1, 0, then the dots and
  // digits of 10.0.0.1.
  EXPECT_EQ(address->text(), QStringLiteral("10.0.0.1"));

  // The address is checked before the mask: with both empty, the message asks for the address, and
  // once that is filled in, for the mask.
  for (const auto& [ip, message] :
       {std::pair{QString(), QStringLiteral("请输入IP地址!")},
        std::pair{QStringLiteral("10.0.0.1"), QStringLiteral("请输入子网掩码!")}}) {
    address->setText(ip);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(text_of(shown_message(&dialog)), message);
    EXPECT_TRUE(dialog.isVisible());
    // A message left open would be found again in the next round and hide the new one.
    if (auto* box = shown_message(&dialog)) box->close();
  }

  // No gateway is allowed and goes as 0.0.0.0.
  dialog.findChild<QLineEdit*>("editNetMask")->setText(QStringLiteral("255.0.0.0"));
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // The form can still be read after the dialog has closed.
  EXPECT_EQ(dialog.form().gateway, (Ipv4Bytes{0, 0, 0, 0}));
  EXPECT_EQ(dialog.form().mask, (Ipv4Bytes{255, 0, 0, 0}));
}

TEST(PravikSettings, DefaultLoginWord) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The file lies in the temporary folder, so the user's own settings are not touched. Being
  // declared after dir, settings is destroyed, and written out, before the folder is removed.
  QSettings settings(dir.filePath(QStringLiteral("pravik.ini")), QSettings::IniFormat);
  // With no stored value the built-in word is returned; the stored one takes over as soon as it is
  // set.
  EXPECT_EQ(default_login_word(settings), QStringLiteral("velko"));
  settings.setValue(QStringLiteral("Box/DefaultLoginWord"), QStringLiteral("other"));
  EXPECT_EQ(default_login_word(settings), QStringLiteral("other"));
}

}  // namespace
}  // namespace kelvane::devmgr

int main(int argc, char** argv) {
  // Also when ctest lists the cases at build time, without a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt chooses its platform plugin while this object is constructed, so the variable above has to
  // be set first. A value that is already set is kept, which allows a run on a real display.
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Pravik"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
