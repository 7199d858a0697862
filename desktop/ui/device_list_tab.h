#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <memory>

namespace kelvane::core {
class TLanguageFile;
}
namespace kelvane::platform {
class SecretBox;
}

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
  // Loading does not count as an edit.
  void LoadDevices(const std::filesystem::path& tavo_ini);
  // Writes the PC address and the whole box list into the file, keeping its
  // other sections and keys; false and a message when it cannot be written
  // (nothing is written then).
  bool SaveDevices(const std::filesystem::path& tavo_ini, QString& error);
  // Replaces the items of the local address list.
  void FillLocalIPList(const QStringList& addresses);

  // Whether anything that SaveDevices writes was changed since it was set
  // false.
  bool DeviceListEdited() const;
  void SetDeviceListEdited(bool edited);

  // The step when the dialog is shown: the fields of the connection mode
  // enabled, the address, login and comment fields emptied. Not an edit.
  void ApplyConnModeRule();

  // The key that protects the boxes' passwords (the per-user key unless
  // set).
  void SetSecretBox(const platform::SecretBox& secrets);
  // The list texts from the language's common section: the connection
  // modes, the box types and the captions of the shown columns. A text the
  // file lacks stays as it is.
  void TranslateLists(const core::TLanguageFile& language);

 private:
  struct Parts;
  int ConnMode() const;
  int SelectedRow() const;
  void ShowRows(int select);
  void MarkEdited();
  void UpdateAddButton();
  void EnableModeFields();
  void OnConnModeChanged();
  void OnRowDoubleClicked();
  void OnAdd();
  void OnReplace();
  void OnDelete();
  void OnMove(bool up);

  std::unique_ptr<Parts> parts_;
  bool edited_ = false;
};

}  // namespace kelvane::desktop
