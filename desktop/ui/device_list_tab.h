#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <memory>

namespace kelvane::desktop {

// The settings dialog's device tab ("tabDevice"): the PC-side address of the
// device library and the list of recording boxes, read from and written to
// "tavo.ini". Child controls carry the object names the language files use.
class DeviceListTab : public QWidget {
  Q_OBJECT

 public:
  explicit DeviceListTab(QWidget* parent = nullptr);
  ~DeviceListTab() override;

  // Fills the tab from the file; a missing file reads as an empty list.
  void LoadDevices(const std::filesystem::path& tavo_ini);
  // Writes the PC address and the whole box list into the file, keeping its
  // other sections and keys; false and a message when it cannot be written.
  bool SaveDevices(const std::filesystem::path& tavo_ini, QString& error);
  // Replaces the items of the local address list.
  void FillLocalIPList(const QStringList& addresses);

  // Whether anything that SaveDevices writes was changed since it was set
  // false.
  bool DeviceListEdited() const;
  void SetDeviceListEdited(bool edited);

  // The step when the dialog is shown: the fields of the connection mode
  // enabled, the address, login and comment fields emptied.
  void ApplyConnModeRule();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  bool edited_ = false;
};

}  // namespace kelvane::desktop
