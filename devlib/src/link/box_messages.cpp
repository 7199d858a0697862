/*
 * Takes apart the datagrams a box sends, first by size and then by magic: a call-log note, or a
 * run of records that are voice or control. Voice goes to the consumer under the library's channel
 * number. Control records pass a sequence check and are then switched on their command, to the
 * link, the consumer or the channel state machine. The board table maps the box's own channel
 * index to the library's channel. Notes wait in a ring until the host takes them after the event
 * that announces them.
 */
#include "link/box_messages.h"

#include <algorithm>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"
#include "link/box_link.h"
#include "link/channel_state_machine.h"
#include "link/dev_record.h"
#include "link/link_consumer.h"

namespace kelvane::tavolink {
namespace {

// A command with no case in dispatch_dev_message() is offered to the consumer first and then to
// the channel state machine.
enum LinkCommand : std::uint8_t {
  kBoxStatusReport = 7,
  kBoxStatusBlock = 8,
  kBoxLoginReply = 9,
  kBoxBoardInfo = 10,
  kBoxLogoutDone = 11,
  kBoxDropLink = 12,
};

// Media records acted on apart from the line state.
constexpr std::uint8_t kBoxPlayRequest = 24;

// The session text covers bytes 70 to 168 at most and the note text bytes 180 to 578, so both lie
// inside a datagram of kNoteSize.
constexpr std::uint8_t kNoteType = 5;
constexpr std::size_t kNoteSessionOffset = 70;
constexpr std::size_t kNoteSessionChars = 99;
constexpr std::size_t kNoteTextOffset = 180;
constexpr std::size_t kNoteTextChars = 399;

// The offset must not exceed the size of `bytes`, or the subtraction wraps. A field without a
// terminating zero ends at the limit. The result points into the datagram and lives no longer than
// it.
std::string_view text_at(std::span<const std::uint8_t> bytes, std::size_t offset,
                         std::size_t limit) {
  const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
  const std::size_t room = std::min(limit, bytes.size() - offset);
  return {start, static_cast<std::size_t>(std::find(start, start + room, '\0') - start)};
}

}  // namespace

BoxMessages::BoxMessages(Tables& tables, lib_logger& logger, EventQueue& events,
                         BoxCommands& commands, LinkConsumer& consumer, BoxLink& link,
                         ChannelStateMachine& channels)
    : tables_(tables),
      logger_(logger),
      events_(events),
      commands_(commands),
      consumer_(consumer),
      link_(link),
      channels_(channels) {}

void BoxMessages::on_datagram(std::span<const std::uint8_t> datagram, int board) {
  // 700 is not a multiple of 168, so a run of whole records cannot be mistaken for a note.
  if (datagram.size() == kNoteSize) {
    on_call_note(datagram, board);
    return;
  }
  // A tail shorter than a record is left alone: 400 bytes give records at 0 and 168, and the last
  // 64 bytes are dropped.
  for (std::size_t at = 0; at + dev_record::kSize <= datagram.size(); at += dev_record::kSize) {
    demux_dev_datagram(datagram.subspan(at).first<dev_record::kSize>(), board);
  }
}

void BoxMessages::demux_dev_datagram(std::span<const std::uint8_t, 168> bytes, int board) {
  const dev_record record(bytes);
  if (record.magic() == dev_record::kControlMagic) {
    dispatch_dev_message(record, board);
    return;
  }
  if (record.magic() != dev_record::kVoiceMagic) return;
  Tables& t = tables_;
  if (board < 0 || board >= t.board_count) return;
  // The box counts its channels from 0. On a board whose first channel is 8, index 3 is library
  // channel 11.
  const std::int32_t index = record.voice_channel();
  if (index < 0 || index >= t.boards[board].channel_count) return;
  const int channel = t.boards[board].first_channel + index;
  // The board's range may reach past the channel table, so the sum needs its own check before it
  // is used as an index.
  if (channel >= t.channel_count) return;
  t.channels[channel].watchdog_voice_seen = 1;
  link_.count_voice_record(channel);
  consumer_.on_voice(channel, record.voice());
}

// Control records arrive from demux_dev_datagram() with their board unchecked, so the range test
// here is what protects the table access.
void BoxMessages::dispatch_dev_message(const dev_record& record, int board) {
  Tables& t = tables_;
  if (record.magic() != dev_record::kControlMagic || board < 0 || board >= t.board_count) return;
  board_entry& b = t.boards[board];

  // Sequence numbers run as 32-bit unsigned values and wrap.
  const auto seq = static_cast<std::uint32_t>(record.sequence());
  const int last = b.last_sequence;
  // A repeat of the last record is dropped before it can raise its events twice.
  if (last != -1 && seq == static_cast<std::uint32_t>(last)) return;
  // After 41 the box should send 42. If 44 comes while the board is online, the gap is logged and
  // a status request goes out, but record 44 itself is still handled.
  if (b.link_state == kLinkOnline && last != -1 && seq != static_cast<std::uint32_t>(last) + 1u) {
    logger_.log(kLogError, "seq error: seq= %d, curseq= %d\n", last, static_cast<int>(seq));
    commands_.status_request(board);
  }
  b.last_sequence = static_cast<int>(seq);

  const std::uint8_t command = record.command();
  int channel_byte = record.channel();
  int first_in_block = 0;
  // A status block carries its first channel in the channel byte. It is set aside, and 0 takes its
  // place to pass the channel check below; apply_line_status() checks the real value.
  if (command == kBoxStatusBlock) {
    first_in_block = channel_byte;
    channel_byte = 0;
  }
  int channel = -1;
  // A login reply concerns the board alone and is accepted even while the board's channel count is
  // 0.
  if (command != kBoxLoginReply) {
    if (channel_byte >= t.channel_count || channel_byte >= b.channel_count) return;
    channel = b.first_channel + channel_byte;
    if (channel >= t.channel_count) return;
  }

  switch (command) {
    case kBoxStatusReport:
      status_report(record, board);
      break;
    case kBoxStatusBlock: {
      // The length comes from the box: a negative one becomes 0 and one beyond the data area is
      // cut to it, so first() stays within the record.
      const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(
          record.param(), 0, static_cast<std::int32_t>(dev_record::kDataSize)));
      channels_.apply_line_status(board, record.data().first(count), first_in_block);
      break;
    }
    case kBoxLoginReply:
      link_.on_login_reply(board, record);
      break;
    case kBoxBoardInfo:
      link_.on_board_info(board, record);
      break;
    case kBoxLogoutDone:
      link_.on_logout_finished(board);
      break;
    case kBoxDropLink:
      link_.on_link_dropped(board);
      break;
    case kBoxPlayRequest:
      // The packets the box can take now, and its play buffer's size.
      consumer_.on_play_request(channel, record.param(), static_cast<std::int8_t>(record.byte(16)));
      break;
    default:
      // A record the consumer claims by returning true never reaches the state machine.
      if (!consumer_.on_service_record(channel, record)) channels_.on_record(channel, record);
      break;
  }
}

void BoxMessages::status_report(const dev_record& record, int board) {
  Tables& t = tables_;
  board_entry& b = t.boards[board];
  // Set before the kind is looked at, so a report of an unknown kind still counts as a sign of
  // life.
  b.last_heard = link_.tick();
  const int kind = record.param();
  int count = std::min<int>(record.sequence(), b.status_channel_count);
  if (kind == 1) {
    // Both caps allow 60 bytes of entries: 15 of 4 bytes here, 20 of 3 bytes for kind 2.
    count = std::min(count, 15);
  } else if (kind == 2) {
    count = std::min(count, 20);
  } else {
    return;
  }
  const std::size_t size = kind == 1 ? 4 : 3;
  const int in_box = b.channel_count;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = dev_record::kDataOffset + static_cast<std::size_t>(i) * size;
    const int index = record.byte(at);
    const int channel = b.first_channel + index;
    // Entries name their own channel. The first one out of range ends the report, while those
    // already applied stay.
    if (index >= in_box || channel >= t.channel_count) break;
    if (kind == 1) {
      t.channels[channel].status_value = static_cast<std::int8_t>(record.byte(at + 3));
    } else {
      // High byte first: 0x01 and 0x2C give 300.
      t.channels[channel].level = record.byte(at + 1) << 8 | record.byte(at + 2);
    }
  }
}

void BoxMessages::on_call_note(std::span<const std::uint8_t> d, int board) {
  Tables& t = tables_;
  if (d.size() != kNoteSize) return;
  if (d[0] != 0x87 || d[1] != 0x65 || d[2] != 0x43 || d[3] != 0x21 || d[4] != kNoteType) return;
  if (board < 0 || board >= t.board_count) return;
  const int index = d[5];
  // Notes count channels from 1, unlike records, hence the - 1 below: index 1 is the board's first
  // channel.
  if (index < 1 || index > t.boards[board].channel_count) return;
  // A note for a channel the table lacks is dropped whole, so that the notes
  // queued stay paired with their events.
  const int channel = t.boards[board].first_channel + index - 1;
  if (channel >= t.channel_count) return;

  tq_calllognote_info info{};
  info.channel = channel;
  copy_text(info.session_id,
            cut_bytes(text_at(d, kNoteSessionOffset, kNoteSessionChars), kNoteSessionChars));
  copy_text(info.note, cut_bytes(text_at(d, kNoteTextOffset, kNoteTextChars), kNoteTextChars));
  if (!notes_.push(info)) {
    logger_.log(kLogAlert, "recv edit calllog note info buf is full!\n");
  }
  // Posted after the push, so a host that reacts at once can already take a queued note.
  events_.post_event(TQEV_EDITCALLLOGNOTE, channel, 0, 0);
}

int BoxMessages::take_note(tq_calllognote_info* out) {
  if (out == nullptr) return -3;
  return notes_.pop(*out) ? 0 : -1;
}

}  // namespace kelvane::tavolink
