#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "devmgr/discovery_client.h"

class QLabel;

namespace Ui {
class MainWindow;
}

namespace kelvane::devmgr {

class IpAddressDialog;

// The device manager's window: the boxes that answered the last search, and
// the commands that give a box new IP settings or open its web page.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Opens a box's web page; returns why it could not.
  using UrlOpener = std::function<std::error_code(const QString& url)>;

  MainWindow(DiscoveryOptions options, QString default_login_word, QWidget* parent = nullptr);
  ~MainWindow() override;

  void set_url_opener(UrlOpener opener) { url_opener_ = std::move(opener); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void start_client();
  void refresh();
  void set_ip_address();
  void send_ip_address();
  void open_device_settings();
  void add_box(const FoundBox& found);
  void show_set_address_result(std::uint8_t result);
  void update_count();

  std::unique_ptr<Ui::MainWindow> ui_;
  IpAddressDialog* dialog_ = nullptr;
  QLabel* port_panel_ = nullptr;
  QLabel* count_panel_ = nullptr;
  QLabel* third_panel_ = nullptr;
  DiscoveryClient client_;
  bool started_ = false;
  // Rows come only from answers to this search.
  std::optional<std::uint8_t> search_number_;
  // The MAC of the row the open dialog is for.
  MacBytes dialog_mac_{};
  UrlOpener url_opener_;
};

}  // namespace kelvane::devmgr
