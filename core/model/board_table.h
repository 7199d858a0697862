#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/model/channel_table.h"

namespace kelvane::core {

inline constexpr int kMaxBoards = 100;

// Working time of a box (devpro.ini section "Board<n>").
struct ABoardPro {
  bool AllDayEnable = true;  // key "24hoursEnable"
  std::array<ATimeSection, 3> TimeSec;

  friend bool operator==(const ABoardPro&, const ABoardPro&) = default;
};

// One recording box.
struct ABoardInfo {
  std::string Name;  // the box's IP address text
  std::int32_t ChanCount = 0;
  std::string Serial;
  bool Connected = false;
  std::string Comment;
  std::int32_t FirstChannel = 0;
  bool DevEnable = true;
  ABoardPro BoardPro;
};

struct BoardTableData {
  std::array<ABoardInfo, kMaxBoards> rows;
  std::atomic<int> BoardCount{0};

  bool in_range(int index) const { return index >= 0 && index < BoardCount.load(); }
};

}  // namespace kelvane::core
