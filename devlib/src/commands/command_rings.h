#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "base/tables.h"
#include "commands/pc_command.h"

namespace kelvane::tavolink {

class lib_logger;

// One command ring per box: 256 slots, 255 usable (one stays empty). Many
// threads queue commands; the command sender is the only one that takes.
class CommandRings {
 public:
  static constexpr std::size_t kSlots = 256;

  explicit CommandRings(lib_logger& logger);

  // -2 for a board outside 0..99 or a null command; -1 when the ring is full
  // (logged); else 0.
  int queue_pc_command(int board, const pc_command* command);
  // The oldest command of the board; false when its ring is empty.
  bool take(int board, pc_command& out);
  std::size_t count(int board) const;
  void clear();

 private:
  struct Ring {
    mutable std::mutex lock;
    std::array<pc_command, kSlots> slots;
    std::size_t read = 0;
    std::size_t write = 0;
  };

  lib_logger& logger_;
  std::array<Ring, kMaxBoards> rings_;
};

}  // namespace kelvane::tavolink
