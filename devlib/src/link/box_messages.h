#pragma once

#include <cstdint>
#include <span>

#include "base/record_ring.h"
#include "tavolink.h"

namespace kelvane::tavolink {

class BoxCommands;
class BoxLink;
class ChannelStateMachine;
class EventQueue;
class LinkConsumer;
class Tables;
class dev_record;
class lib_logger;

// What the boxes send on their control ports: call-log notes and runs of
// 168-byte records (control and voice), taken apart and handed on.
class BoxMessages {
 public:
  static constexpr std::size_t kNoteSize = 700;
  static constexpr std::size_t kNoteSlots = 64;

  BoxMessages(Tables& tables, lib_logger& logger, EventQueue& events, BoxCommands& commands,
              LinkConsumer& consumer, BoxLink& link, ChannelStateMachine& channels);

  // A datagram from `board` (already matched to it): a 700-byte call-log note
  // or whole records, the rest ignored.
  void on_datagram(std::span<const std::uint8_t> datagram, int board);
  // One record: control records to dispatch_dev_message, voice to its channel.
  void demux_dev_datagram(std::span<const std::uint8_t, 168> record, int board);
  void dispatch_dev_message(const dev_record& record, int board);
  void on_call_note(std::span<const std::uint8_t> datagram, int board);

  // tq_get_editcalllognote_info: -3 NULL, -1 none queued, else 0.
  int take_note(tq_calllognote_info* out);
  void clear_notes() { notes_.clear(); }

 private:
  void status_report(const dev_record& record, int board);

  Tables& tables_;
  lib_logger& logger_;
  EventQueue& events_;
  BoxCommands& commands_;
  LinkConsumer& consumer_;
  BoxLink& link_;
  ChannelStateMachine& channels_;
  RecordRing<tq_calllognote_info, kNoteSlots> notes_;
};

}  // namespace kelvane::tavolink
