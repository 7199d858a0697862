/*
 * Keeps a separate first-in, first-out ring of commands for each box, copying commands in and out
 * under that ring's own lock, so work on one box does not block another.
 */
#include "commands/command_rings.h"

#include "base/lib_logger.h"

namespace kelvane::tavolink {

CommandRings::CommandRings(lib_logger& logger) : logger_(logger) {}

int CommandRings::queue_pc_command(int board, const pc_command* command) {
  if (board < 0 || board >= kMaxBoards || command == nullptr) return -2;
  Ring& ring = rings_[board];
  {
    std::lock_guard guard(ring.lock);
    // Equal indexes mean empty, so a write that would make them equal is refused: with read 0 and
    // write 255, next is 0 and the ring is full.
    const std::size_t next = (ring.write + 1) % kSlots;
    if (next != ring.read) {
      ring.slots[ring.write] = *command;
      ring.write = next;
      return 0;
    }
  }
  // Logged after the guard's scope has ended, so the ring is not held during logging.
  logger_.write(kLogAlert, "pc cmd buf is full!\n");
  return -1;
}

bool CommandRings::take(int board, pc_command& out) {
  if (board < 0 || board >= kMaxBoards) return false;
  Ring& ring = rings_[board];
  std::lock_guard guard(ring.lock);
  if (ring.read == ring.write) return false;
  out = ring.slots[ring.read];
  ring.read = (ring.read + 1) % kSlots;
  return true;
}

std::size_t CommandRings::count(int board) const {
  if (board < 0 || board >= kMaxBoards) return 0;
  const Ring& ring = rings_[board];
  std::lock_guard guard(ring.lock);
  // Adding kSlots first keeps the unsigned difference from wrapping: write 4 and read 250 give 10.
  return (ring.write + kSlots - ring.read) % kSlots;
}

void CommandRings::clear() {
  for (Ring& ring : rings_) {
    std::lock_guard guard(ring.lock);
    ring.read = ring.write = 0;
  }
}

}  // namespace kelvane::tavolink
