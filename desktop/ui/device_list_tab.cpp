#include "device_list_tab.h"

namespace kelvane::desktop {

struct DeviceListTab::Parts {};

DeviceListTab::DeviceListTab(QWidget* parent) : QWidget(parent), parts_(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("tabDevice"));
}

DeviceListTab::~DeviceListTab() = default;

void DeviceListTab::LoadDevices(const std::filesystem::path&) {}

bool DeviceListTab::SaveDevices(const std::filesystem::path&, QString&) {
  return true;
}

void DeviceListTab::FillLocalIPList(const QStringList&) {}

bool DeviceListTab::DeviceListEdited() const {
  return edited_;
}

void DeviceListTab::SetDeviceListEdited(bool edited) {
  edited_ = edited;
}

void DeviceListTab::ApplyConnModeRule() {}

}  // namespace kelvane::desktop
