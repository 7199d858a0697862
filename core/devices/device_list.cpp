/*
 * Edits an in-memory vector of boxes and touches no file. Add and Replace pass their fields
 * through Prepared, so a row they store is trimmed and holds just the key its connection mode
 * uses; rows given to the constructor skip this. Methods that take an index check it first and
 * leave the list as it was when they refuse.
 */
#include "core/devices/device_list.h"

#include <utility>

namespace kelvane::core {
namespace {

std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  // A blank text must stop here: substr would throw when given npos as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Characters of UTF-8 text.
std::size_t CharCount(const std::string& text) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter adds
  // 1.
  for (const char c : text)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

constexpr std::size_t kShortestAddress = 7;

}  // namespace

std::optional<DeviceListRow> DeviceList::Prepared(DeviceListRow fields, int conn_mode) {
  fields.address = Trimmed(fields.address);
  fields.serial = Trimmed(fields.serial);
  fields.user = Trimmed(fields.user);
  fields.password = Trimmed(fields.password);
  fields.comment = Trimmed(fields.comment);
  // An edited row drops what was read from the file, so the next write derives the channel types
  // from board_type and protects the password given here.
  fields.kept_channel_types.clear();
  fields.kept_protected_password.reset();
  if (conn_mode == kConnModeBoxesConnect) {
    if (fields.serial.empty()) return std::nullopt;
    fields.address.clear();
  } else {
    if (fields.address.empty()) return std::nullopt;
    fields.serial.clear();
  }
  return fields;
}

bool DeviceList::CanAdd(const std::string& address, const std::string& serial, int conn_mode) {
  if (conn_mode == kConnModeBoxesConnect) return !Trimmed(serial).empty();
  // The length rule applies here alone; Add and Replace accept any address that is not blank.
  return CharCount(Trimmed(address)) >= kShortestAddress;
}

bool DeviceList::Add(const DeviceListRow& fields, int conn_mode) {
  auto row = Prepared(fields, conn_mode);
  if (!row) return false;
  rows_.push_back(std::move(*row));
  return true;
}

bool DeviceList::Replace(int index, const DeviceListRow& fields, int conn_mode) {
  if (!InRange(index)) return false;
  auto row = Prepared(fields, conn_mode);
  if (!row) return false;
  rows_[index] = std::move(*row);
  return true;
}

bool DeviceList::Remove(int index) {
  if (!InRange(index)) return false;
  rows_.erase(rows_.begin() + index);
  return true;
}

int DeviceList::MoveUp(int index) {
  if (!InRange(index) || index == 0) return -1;
  std::swap(rows_[index], rows_[index - 1]);
  return index - 1;
}

int DeviceList::MoveDown(int index) {
  if (!InRange(index) || index == Count() - 1) return -1;
  std::swap(rows_[index], rows_[index + 1]);
  return index + 1;
}

}  // namespace kelvane::core
