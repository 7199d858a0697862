/*
 * Lists the boxes that answer a search as rows of a tree and turns menu actions into requests to
 * the discovery client. The first show event binds the port; a refresh empties the list and sends
 * a new search. Answers arrive on the client's receive thread and cross to the window's thread as
 * queued calls before they become rows. The later commands read the current row: its texts fill
 * the address dialog or the web page's URL, and its raw MAC names the box that is to take new
 * settings.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTime>
#include <QTreeWidgetItem>
#include <utility>

#include "ip_address_dialog.h"
#include "message_box.h"
#include "platform/desktop.h"
#include "ui_main_window.h"

namespace kelvane::devmgr {
namespace {

// The values are the tree's column indexes; the width table in the constructor and the texts set
// in add_box both rely on this order.
enum Column {
  kNumber,
  kAddress,
  kMask,
  kGateway,
  kMac,
  kSerial,
  kLines,
  kFirmware,
  kLatency,
};
// Where a row keeps the box's MAC bytes.
constexpr int kMacRole = Qt::UserRole;

QString from_utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* add_panel(QStatusBar* bar, int width, Qt::Alignment alignment) {
  auto* label = new QLabel(bar);
  label->setFixedWidth(width);
  label->setAlignment(alignment | Qt::AlignVCenter);
  bar->addWidget(label);
  return label;
}

}  // namespace

// Only builds the widgets and their wiring. The client is started from showEvent, so no callback
// can arrive before the list and the panels exist.
MainWindow::MainWindow(DiscoveryOptions options, QString default_login_word, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      client_(std::move(options),
              DiscoveryCallbacks{[this](const FoundBox& found) {
                                   // Runs on the receive thread, where widgets must not be
                                   // touched. The queued call carries its own copy of `found`, and
                                   // Qt discards it if the window is destroyed first.
                                   QMetaObject::invokeMethod(
                                       this, [this, found] { add_box(found); },
                                       Qt::QueuedConnection);
                                 },
                                 [this](std::uint8_t result) {
                                   QMetaObject::invokeMethod(
                                       this, [this, result] { show_set_address_result(result); },
                                       Qt::QueuedConnection);
                                 }}),
      url_opener_(
          [](const QString& url) { return platform::open_with_desktop(url.toStdString()); }) {
  ui_->setupUi(this);
  dialog_ = new IpAddressDialog(std::move(default_login_word), this);
  // One dialog serves all rows, so this is connected once; which box it is for is held in
  // dialog_mac_.
  connect(dialog_, &QDialog::accepted, this, &MainWindow::send_ip_address);

  QHeaderView* header = ui_->lvDev->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  // The widths add up to 920, which nearly fills the fixed window width of 931 without stretching
  // the last column.
  const std::pair<Column, int> widths[] = {{kNumber, 50},   {kAddress, 100},  {kMask, 100},
                                           {kGateway, 110}, {kMac, 130},      {kSerial, 140},
                                           {kLines, 80},    {kFirmware, 100}, {kLatency, 110}};
  for (const auto& [column, width] : widths)
    ui_->lvDev->setColumnWidth(column, width);

  port_panel_ = add_panel(ui_->StatusBar1, 180, Qt::AlignLeft);
  count_panel_ = add_panel(ui_->StatusBar1, 150, Qt::AlignHCenter);
  third_panel_ = add_panel(ui_->StatusBar1, 50, Qt::AlignRight);

  // Enter on the keypad as well as the main one.
  ui_->NodeIPAddress->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  ui_->NodeDeviceSettings->setShortcuts(
      {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
  connect(ui_->NodeRefresh, &QAction::triggered, this, &MainWindow::refresh);
  connect(ui_->NodeExit, &QAction::triggered, this, &QWidget::close);
  connect(ui_->NodeIPAddress, &QAction::triggered, this, &MainWindow::set_ip_address);
  connect(ui_->NodeDeviceSettings, &QAction::triggered, this, &MainWindow::open_device_settings);

  // The menu bar's height depends on style and font, so it is added to the fixed 391: a hint of 22
  // gives a height of 413.
  setFixedSize(931, 391 + ui_->menuBar->sizeHint().height());
}

MainWindow::~MainWindow() {
  // The receive thread posts to this window: it ends first.
  client_.stop();
}

// Show events also come when a minimised window is restored; started_ keeps those from stopping
// and rebinding the client.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!started_) start_client();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  client_.stop();
  QMainWindow::closeEvent(event);
}

void MainWindow::start_client() {
  // Set even if the bind then fails, so a later show event does not try the ports again.
  started_ = true;
  const std::uint16_t port = client_.start();
  if (port != 0) {
    port_panel_->setText(QStringLiteral("使用中的 UDP 端口: ") + QString::number(port));
  } else {
    port_panel_->setText(QStringLiteral("从端口 3101 到 3300，绑定UDP端口失败!"));
  }
}

void MainWindow::refresh() {
  ui_->lvDev->clear();
  update_count();
  const auto sent = client_.search();
  // A box may answer before this assignment, but add_box is queued and runs only once control is
  // back in the event loop, when the number is in place.
  search_number_ = sent.number;
  // Without a port the status bar already says why nothing can come.
  if (sent.error && client_.port() != 0) {
    show_message(this, QMessageBox::Warning,
                 tr("The search could not be sent: %1").arg(from_utf8(sent.error.message())));
  }
}

void MainWindow::add_box(const FoundBox& found) {
  // An answer queued before the last refresh belongs to the list it cleared.
  if (found.search_number != search_number_) return;
  const SearchAnswer& answer = found.answer;
  auto* item = new QTreeWidgetItem(ui_->lvDev);
  // The item's constructor has already added it to the tree, so the count includes it and the
  // first row is number 1.
  item->setText(kNumber, QString::number(ui_->lvDev->topLevelItemCount()));
  item->setText(kAddress, from_utf8(address_text(answer.address)));
  item->setText(kMask, from_utf8(address_text(answer.mask)));
  item->setText(kGateway, from_utf8(address_text(answer.gateway)));
  item->setText(kMac, from_utf8(mac_text(answer.mac)));
  item->setText(kSerial, from_utf8(answer.serial));
  // The cell stays blank when the serial's third character is not a digit.
  if (const auto lines = line_count(answer.serial)) item->setText(kLines, QString::number(*lines));
  item->setText(kFirmware, from_utf8(answer.firmware));
  // The latency is shown as a time counted from midnight: 12 ms reads "00:00:00 .012".
  item->setText(kLatency, QTime(0, 0)
                              .addMSecs(static_cast<int>(found.latency.count()))
                              .toString(QStringLiteral("hh:mm:ss .zzz")));
  // This QByteArray constructor copies the bytes, so the row does not depend on `found` after this
  // call.
  item->setData(kNumber, kMacRole,
                QByteArray(reinterpret_cast<const char*>(answer.mac.data()), answer.mac.size()));
  update_count();
}

void MainWindow::update_count() {
  count_panel_->setText(QStringLiteral("找到的设备数: ") +
                        QString::number(ui_->lvDev->topLevelItemCount()));
}

void MainWindow::set_ip_address() {
  const QTreeWidgetItem* item = ui_->lvDev->currentItem();
  // The current item need not be a selected one, so both are checked before acting on it.
  if (item == nullptr || !item->isSelected()) return;
  const QByteArray mac = item->data(kNumber, kMacRole).toByteArray();
  // The copy below writes as many bytes as `mac` holds, so its length must match the array. A row
  // without MAC data gives an empty array and stops here.
  if (mac.size() != static_cast<qsizetype>(dialog_mac_.size())) return;
  std::copy(mac.begin(), mac.end(), dialog_mac_.begin());
  dialog_->set_addresses(item->text(kAddress), item->text(kMask), item->text(kGateway));
  // Returns at once; the work goes on in send_ip_address when the dialog is accepted.
  dialog_->open();
}

void MainWindow::send_ip_address() {
  const IpAddressForm& form = dialog_->form();
  SetAddressRequest request;
  request.user = form.user.toStdString();
  request.password = form.password.toStdString();
  request.address = form.address;
  request.mask = form.mask;
  request.gateway = form.gateway;
  request.mac = dialog_mac_;
  // No error means only that the request was sent. The box's verdict comes later, through
  // show_set_address_result.
  if (const auto error = client_.set_address(request)) {
    show_message(this, QMessageBox::Warning,
                 tr("The new settings could not be sent: %1").arg(from_utf8(error.message())));
  }
}

void MainWindow::show_set_address_result(std::uint8_t result) {
  switch (result) {
    case kSetAddressDone:
      show_message(this, QMessageBox::Information, QStringLiteral("操作成功!"));
      break;
    case kSetAddressNoSuchUser:
      show_message(this, QMessageBox::Warning, QStringLiteral("操作失败 - 用户不存在!"));
      break;
    case kSetAddressWrongPassword:
      show_message(this, QMessageBox::Warning, QStringLiteral("操作失败 -  密码错误!"));
      break;
    // The parser passes unknown result codes on unchanged; they end here without a message.
    default:
      break;
  }
}

void MainWindow::open_device_settings() {
  const QTreeWidgetItem* item = ui_->lvDev->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  // The address is the one the box reported in its answer, so a change made since then shows only
  // after another refresh.
  const QString url = QStringLiteral("http://") + item->text(kAddress) + QStringLiteral("/");
  if (const auto error = url_opener_(url)) {
    show_message(this, QMessageBox::Warning,
                 tr("%1 could not be opened: %2").arg(url, from_utf8(error.message())));
  }
}

}  // namespace kelvane::devmgr
