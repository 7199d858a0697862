/*
 * Turns what a box reports about its channels into host events, and keeps the line, call and voice
 * states and the caller-ID work area in step with them. Reports come in two ways, as single
 * records through on_record() and as status blocks through apply_line_status(). Where a report is
 * first compared with the stored state, a change told both ways raises its event once.
 * channel_offline() settles a channel whose box has gone, and dtmf_cid_poll() turns a pause after
 * collected digits into a caller ID. These four entry points take the channel's caller-ID lock
 * themselves, so they must not be called with it held.
 */
#include "link/channel_state_machine.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/library_state.h"
#include "base/tavo_config.h"
#include "commands/box_commands.h"
#include "link/box_link.h"
#include "link/dev_record.h"
#include "link/link_consumer.h"

namespace kelvane::tavolink {
namespace {

// Command bytes of the box's control records handled here.
enum BoxCommand : std::uint8_t {
  kBoxOffline = 0,
  kBoxOnHook = 1,
  kBoxOffHook = 2,
  kBoxRing = 3,
  kBoxRingOff = 4,
  kBoxRingEnd = 5,
  kBoxCidData = 6,
  kBoxVoiceOn = 13,
  kBoxVoiceOff = 14,
  kBoxValues = 16,
  kBoxCidVerify = 17,
  kBoxDtmfVerify = 18,
  kBoxPolarity = 20,
  kBoxUserValue = 21,
  kBoxFlagOn = 33,
  kBoxFlagOff = 34,
  kBoxParamAnswer = 36,
  kBoxIntentionKey = 39,
  kBoxInvalidNumberKey = 40,
  kBoxCallerNumber = 64,
  kBoxFarEndGone = 65,
  kBoxConnected = 66,
  kBoxCallEnded = 67,
  kBoxAlerting = 68,
  kBoxCallFailed = 69,
  kBoxCalledNumber = 70,
  kBoxCallDropped = 71,
  kBoxAnswered = 72,
  kBoxThirdPartyAnswer = 73,
  kBoxThirdPartyProgress = 74,
  kBoxThirdPartyEnd = 75,
  kBoxDialAck = 76,
  kBoxDialEnd = 77,
  kBoxMobileState17 = 84,
  kBoxMobileUnavailable = 85,
  kBoxDtmf = 128,
};

constexpr int kCountryFsk = 86;
constexpr int kCountryJapan = 81;
// Line state, voice state and a value, one byte each and in that order.
constexpr std::size_t kStatusBytesPerChannel = 3;

// Call results of TQEV_CALLEND for the box's causes.
int call_result(int cause) {
  switch (cause) {
    case 2:
      return 3;  // busy
    case 3:
      return 4;  // no answer
    case 9:
      return 1;  // no dial tone
    // Causes without a result of their own share 13, which on_record() also posts for a failed
    // call.
    default:
      return 13;
  }
}

}  // namespace

ChannelStateMachine::ChannelStateMachine(Tables& tables, const TavoConfig& config,
                                         const LibraryState& state, lib_logger& logger,
                                         EventQueue& events, BoxCommands& commands,
                                         LinkConsumer& consumer, BoxLink& link)
    : tables_(tables),
      config_(config),
      state_(state),
      logger_(logger),
      events_(events),
      commands_(commands),
      consumer_(consumer),
      link_(link) {}

platform::Tick ChannelStateMachine::now() const {
  return link_.tick();
}

void ChannelStateMachine::post(int code, int channel, int param, int param2) {
  events_.post_event(code, channel, param, param2);
}

// The channel must be a valid table index; it is not checked here. The lock is held through the
// whole switch, so the helpers called from it rely on it and must not lock again.
void ChannelStateMachine::on_record(int channel, const dev_record& r) {
  channel_entry& ch = tables_.channels[channel];
  ChannelCid& slot = link_.caller_ids(channel);
  std::lock_guard guard(slot.lock);
  CidWork& cid = slot.work;
  const int type = ch.type;
  const int param = r.param();

  switch (r.command()) {
    case kBoxOffline:
      // A repeated offline record finds the state already set and raises nothing.
      if (ch.line_state != TQ_CST_OFFLINE) {
        post(type == TQ_CHTYPE_TRUNK ? TQEV_UNAVAILABLE : TQEV_MONITOR_OFFLINE, channel);
        cid.reset(now());
        ch.line_state = TQ_CST_OFFLINE;
      }
      break;
    case kBoxOnHook:
      if (ch.line_state != TQ_CST_ONHOOK) {
        if (type == TQ_CHTYPE_TRUNK) {
          // A call still being dropped gets its drop event before the release, so the host sees
          // both ends of the drop in order.
          if (ch.call_state == TQ_CST_DROPPING) post(TQEV_DROPCALL, channel);
          post(TQEV_RELEASECALL, channel);
          ch.call_state = TQ_CST_IDLE;
        } else if (type == TQ_CHTYPE_RECORD) {
          post(TQEV_MONITOR_ONHOOK, channel);
        }
        // Besides the texts this clears the count of caller IDs; left at 1, it would make
        // cid_data() ignore the next call's number.
        cid.reset(now());
        ch.line_state = TQ_CST_ONHOOK;
      }
      break;
    case kBoxOffHook:
      if (ch.line_state != TQ_CST_OFFHOOK) {
        if (type == TQ_CHTYPE_TRUNK) {
          // A trunk that goes off hook while a call is offered has answered it, so the host hears
          // of a connection and not of a plain off hook.
          post(ch.call_state == TQ_CST_OFFERED ? TQEV_CONNECTED : TQEV_OFFHOOK, channel);
        } else {
          post(TQEV_MONITOR_OFFHOOK, channel);
        }
        ch.line_state = TQ_CST_OFFHOOK;
      }
      break;
    case kBoxRing:
      if (type == TQ_CHTYPE_MOBILE) {
        post(TQEV_RING, channel);
        // The offer is raised once, at the threshold: with a threshold of 2, rings 1, 2 and 3 give
        // three ring events and one offer, at ring 2. A mobile channel remembers the offer in its
        // line state.
        if (ch.line_state != TQ_CST_OFFERED && param >= ch.offered_ring_threshold) {
          ch.line_state = TQ_CST_OFFERED;
          post(TQEV_OFFERED, channel);
        }
        cid.ring_count = param;
      } else if (type == TQ_CHTYPE_TRUNK) {
        post(TQEV_RING, channel);
        ch.line_state = TQ_CST_RINGING;
        // A trunk's line state is taken up by ringing, so the call state remembers that the call
        // was offered.
        if (ch.call_state != TQ_CST_OFFERED && param >= ch.offered_ring_threshold) {
          ch.call_state = TQ_CST_OFFERED;
          post(TQEV_OFFERED, channel);
        }
        cid.ring_count = param;
      } else if (ch.line_state != TQ_CST_RINGING || param > cid.ring_count) {
        cid.ring_count = param;
        ch.line_state = TQ_CST_RINGING;
        post(TQEV_MONITOR_RING, channel, param);
      }
      break;
    case kBoxRingOff:
      post(type == TQ_CHTYPE_TRUNK || type == TQ_CHTYPE_MOBILE ? TQEV_RING_OFF
                                                               : TQEV_MONITOR_RING_OFF,
           channel);
      break;
    case kBoxRingEnd:
      if (type == TQ_CHTYPE_TRUNK) {
        post(TQEV_RING_DISAPPEAR, channel);
        // An offered call that stops ringing was never answered and is reported as disconnected,
        // then released. A call being dropped gets the release alone, and one that never reached
        // the ring threshold gets neither.
        if (ch.call_state == TQ_CST_OFFERED) {
          post(TQEV_DISCONNECTED, channel);
          post(TQEV_RELEASECALL, channel);
        } else if (ch.call_state == TQ_CST_DROPPING || ch.call_state == TQ_CST_DROPPED) {
          post(TQEV_RELEASECALL, channel);
        }
        ch.call_state = TQ_CST_IDLE;
      } else {
        post(TQEV_MONITOR_RING_DISAPPEAR, channel);
      }
      cid.reset(now());
      ch.line_state = TQ_CST_ONHOOK;
      break;
    case kBoxCidData: {
      // The byte count is the box's word; the record holds 152 at most.
      const auto count = static_cast<std::size_t>(
          std::clamp<std::int32_t>(param, 0, static_cast<std::int32_t>(dev_record::kDataSize)));
      cid_data(channel, ch, cid, r.data().first(count));
      break;
    }
    case kBoxVoiceOn:
      // Only a change is reported, since line_status_one() keeps the same field and may have
      // raised the event already.
      if (ch.vox_state != 1) {
        ch.vox_state = 1;
        post(TQEV_VOXON, channel);
      }
      break;
    case kBoxVoiceOff:
      if (ch.vox_state != 0) {
        ch.vox_state = 0;
        post(TQEV_VOXOFF, channel);
      }
      break;
    case kBoxValues: {
      // These two values belong to the whole box, so they go to the board's entry, whichever
      // channel carried them.
      board_entry& b = tables_.boards[ch.board];
      b.box_value1 = static_cast<std::int8_t>(r.byte(16));
      b.box_value2 = static_cast<std::int8_t>(r.byte(17));
      break;
    }
    case kBoxCidVerify:
      // 63 characters are the most a FixedText<64> holds, so the text is stored uncut and a later
      // comparison with it is exact.
      cid_verify(channel, cid, param, r.text(16, 63));
      break;
    case kBoxDtmfVerify:
      dtmf_verify(channel, ch, cid, r.text(16, 127));
      break;
    case kBoxPolarity:
      post(TQEV_POLARITY_REVERSE, channel);
      // When polarity alone decides, the first reversal of a dialing call means it was answered
      // and the next one that it ended: DIALING, CONNECTED, DISCONNECTED.
      if (type == TQ_CHTYPE_TRUNK && config_.call_analysis_polarity_only != 0) {
        if (ch.call_state == TQ_CST_DIALING) {
          ch.call_state = TQ_CST_CONNECTED;
          post(TQEV_CONNECTED, channel);
        } else if (ch.call_state == TQ_CST_CONNECTED) {
          ch.call_state = TQ_CST_DISCONNECTED;
          post(TQEV_DISCONNECTED, channel);
        }
      }
      break;
    case kBoxUserValue:
      post(TQEV_USERDEFINE, channel, param);
      break;
    case kBoxFlagOn:
      ch.channel_flag = 1;
      post(TQEV_CHFLAG_ON, channel, r.sequence());
      break;
    case kBoxFlagOff:
      ch.channel_flag = 0;
      post(TQEV_CHFLAG_OFF, channel);
      break;
    case kBoxParamAnswer:
      // The host gets 0 for success when the box answers 1, and -1 for any other answer.
      post(TQEV_SYNCPARAM_RESP, channel, param == 1 ? 0 : -1);
      break;
    case kBoxIntentionKey:
      post(TQEV_INTENTION_KEY, channel);
      break;
    case kBoxInvalidNumberKey:
      post(TQEV_INVALIDNUM_KEY, channel);
      break;
    case kBoxCallerNumber:
      // Stored before the event is posted, so the number is in place when the host reacts.
      cid.caller.assign(r.text(16, 32));
      post(TQEV_CID, channel, param);
      break;
    case kBoxFarEndGone:
      if (type == TQ_CHTYPE_TRUNK) {
        ch.call_state = TQ_CST_IDLE;
        post(TQEV_DISCONNECTED, channel);
      } else if (type == TQ_CHTYPE_MOBILE) {
        // A mobile call that kBoxCallDropped has already marked as dropped only needs its release;
        // otherwise the far end has hung up and the host is told of a disconnection.
        post(ch.line_state == TQ_CST_DROPPED ? TQEV_RELEASECALL : TQEV_DISCONNECTED, channel);
        ch.line_state = TQ_CST_IDLE;
        cid.reset(now());
      } else {
        post(TQEV_DISCONNECTED, channel);
      }
      break;
    case kBoxConnected:
      if (type == TQ_CHTYPE_TRUNK) {
        // Trunk calls followed by polarity alone ignore the box's word.
        if (config_.call_analysis_polarity_only != 0) break;
        // Only a dialing call changes its state here; the event below is posted in other states
        // too.
        if (ch.call_state == TQ_CST_DIALING) ch.call_state = TQ_CST_CONNECTED;
      } else if (type == TQ_CHTYPE_MOBILE) {
        ch.line_state = TQ_CST_CONNECTED;
      }
      post(TQEV_CONNECTED, channel);
      break;
    case kBoxCallEnded:
      if (type == TQ_CHTYPE_TRUNK || type == TQ_CHTYPE_MOBILE) {
        post(TQEV_CALLEND, channel, call_result(param));
        ch.line_state = TQ_CST_IDLE;
      }
      break;
    case kBoxAlerting:
      post(TQEV_ALERTING, channel);
      break;
    case kBoxCallFailed:
      if (type == TQ_CHTYPE_MOBILE) {
        post(TQEV_CALLEND, channel, 13);
        ch.line_state = TQ_CST_IDLE;
      } else if (type == TQ_CHTYPE_TRUNK && ch.call_state == TQ_CST_DIALING) {
        post(TQEV_CALLEND, channel, 13);
        commands_.drop_call(channel);
        // Both states are settled at once, without waiting for the box. Its on-hook record, when
        // it comes, matches the line state and raises no second release.
        ch.line_state = TQ_CST_ONHOOK;
        ch.call_state = TQ_CST_IDLE;
        logger_.log(kLogDebug, "dev%d: SendDropCall when recv MAKECALL_FAIL", channel);
      }
      break;
    case kBoxCalledNumber:
      cid.callee.assign(r.text(16, 24));
      post(TQEV_MAKECALL, channel, param);
      break;
    case kBoxCallDropped:
      if (type == TQ_CHTYPE_TRUNK) {
        ch.call_state = TQ_CST_DROPPED;
      } else if (type == TQ_CHTYPE_MOBILE) {
        ch.line_state = TQ_CST_DROPPED;
        cid.reset(now());
      }
      post(TQEV_DROPCALL, channel);
      break;
    case kBoxAnswered:
      post(TQEV_ANSWERED, channel);
      break;
    case kBoxThirdPartyAnswer:
      post(TQEV_ADD3RDPARTY_RESP, channel, param);
      break;
    case kBoxThirdPartyProgress:
      post(TQEV_ADD3RDPARTY_PROCEDURE, channel, param, r.sequence());
      break;
    case kBoxThirdPartyEnd:
      post(TQEV_ADD3RDPARTY_END, channel, param);
      break;
    case kBoxDialAck:
      post(TQEV_DIAL_ACK, channel, param);
      break;
    case kBoxDialEnd:
      post(TQEV_DIALEND, channel, param);
      break;
    case kBoxMobileState17:
      // line_status_one() stores the same plain 17, so a status block after this record finds no
      // change.
      ch.line_state = 17;
      post(TQEV_MOBILE_STATE17, channel);
      break;
    case kBoxMobileUnavailable:
      ch.line_state = TQ_CST_UNAVAILABLE;
      post(TQEV_UNAVAILABLE, channel);
      break;
    case kBoxDtmf:
      dtmf_digit(channel, ch, cid, param);
      break;
    default:
      break;
  }
}

void ChannelStateMachine::cid_data(int channel, channel_entry& ch, CidWork& cid,
                                   std::span<const std::uint8_t> bytes) {
  // One caller ID is taken per call: after it, further data is ignored until a reset brings the
  // count back to 0.
  if (state_.run_state == kRunStopping || cid.count != 0) return;
  lib_logger& log = logger_;
  int result = kCidNone;
  const int country = ch.country;
  if (country == kCountryFsk) {
    result = parse_fsk_cid(cid, bytes);
    // The line shows only the bytes of this record, not the whole collection, and is built only
    // when debug logging will take it.
    if (cid.collected_count > 0 && log.enabled(kLogDebug)) {
      std::string line;
      // A blank, two hex digits and the terminating zero fill the four characters.
      char hex[4];
      for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
      }
      line += "\r\n";
      log.write(kLogDebug, line);
    }
    if (result == kCidBadChecksum) {
      log.log(kLogWarn, "dev%d: fsk callerid checksum failed", channel);
    }
  } else if (country == kCountryJapan) {
    result = parse_jp_cid(cid, bytes);
  }
  // An unfinished message ends here; its bytes stay collected, and the next record continues it.
  if (result != kCidFound) return;
  post(ch.type == TQ_CHTYPE_TRUNK ? TQEV_CID : TQEV_MONITOR_CID, channel, TQ_CID_FSK);
  if (config_.event_log) {
    log.log(kLogDebug, "dev%d: Event TQEV_MONITOR_CID generated, cid=%s, type=TQ_CID_FSK", channel,
            std::string(cid.caller.view()).c_str());
  }
  // Count 1 together with the FSK state makes dtmf_cid_poll() leave the channel alone, so an FSK
  // number is not followed by a DTMF one in the same call.
  cid.state = kCidStateFsk;
  cid.count = 1;
}

// Every digit is reported, but where it is kept depends on the line. Off hook it joins the dialled
// text that dtmf_verify() compares; on hook or ringing it may be part of a caller ID, and there
// only 0 to 9 count.
void ChannelStateMachine::dtmf_digit(int channel, channel_entry& ch, CidWork& cid, int digit) {
  post(TQEV_DTMF, channel, digit);
  const char c = static_cast<char>(digit);
  const int line = ch.line_state;
  if (line == TQ_CST_OFFHOOK) {
    cid.dtmf_verify.push_back(c);
  } else if ((line == TQ_CST_ONHOOK || line == TQ_CST_RINGING) && c >= '0' && c <= '9') {
    // A digit that no longer fits does not restart the pause, so a full buffer still comes to its
    // timeout in dtmf_cid_poll().
    if (cid.dtmf_digits.push_back(c)) cid.last_digit = now();
  }
}

// Kind 1 corrects the first number, any other kind the second. An empty text or one equal to the
// stored number raises nothing; the event's last parameter, 0 or 1, tells the host which number
// changed.
void ChannelStateMachine::cid_verify(int channel, CidWork& cid, int kind, std::string_view text) {
  if (text.empty()) return;
  FixedText<64>& number = kind == 1 ? cid.caller : cid.caller2;
  if (number.view() == text) return;
  number.assign(text);
  logger_.log(kLogAlert, "dev%d: gen TQEV_CID_VERIFY (%s)\r\n", channel,
              std::string(number.view()).c_str());
  post(TQEV_CID_VERIFY, channel, cid.state, kind == 1 ? 0 : 1);
}

void ChannelStateMachine::dtmf_verify(int channel, channel_entry& ch, CidWork& cid,
                                      std::string_view text) {
  if (ch.line_state != TQ_CST_OFFHOOK) return;
  // The box's text replaces the collected digits only if it differs and is not shorter. With
  // "1234" held, "123" and "1234" are ignored, while "1235" and "12345" are stored and reported.
  if (text == cid.dtmf_verify.view() || text.size() < cid.dtmf_verify.size()) return;
  cid.dtmf_verify.assign(text);
  logger_.log(kLogAlert, "dev%d: gen TQEV_DTMF_VERIFY (%s)\r\n", channel,
              std::string(cid.dtmf_verify.view()).c_str());
  post(TQEV_DTMF_VERIFY, channel);
}

void ChannelStateMachine::apply_line_status(int board, std::span<const std::uint8_t> data,
                                            int first) {
  Tables& t = tables_;
  const int in_box = t.boards[board].channel_count;
  // The first channel comes straight from the record's channel byte, which the dispatcher passes
  // on unchecked.
  if (first < 0 || first >= in_box) return;
  // Only whole entries count, and no more than the box has channels left: 150 bytes are 50
  // entries, but from channel 28 of a 32-channel box only 4 are applied.
  const int n = std::min(static_cast<int>(data.size() / kStatusBytesPerChannel), in_box - first);
  const int base = t.boards[board].first_channel + first;
  for (int i = 0; i < n; ++i) {
    const int channel = base + i;
    if (channel >= t.channel_count) break;
    const std::size_t at = static_cast<std::size_t>(i) * kStatusBytesPerChannel;
    ChannelCid& slot = link_.caller_ids(channel);
    // Each channel is locked for its own entry only, so one block does not hold up all the
    // channels it covers.
    std::lock_guard guard(slot.lock);
    line_status_one(channel, t.channels[channel], slot.work, static_cast<std::int8_t>(data[at]),
                    static_cast<std::int8_t>(data[at + 1]), static_cast<std::int8_t>(data[at + 2]));
  }
}

void ChannelStateMachine::line_status_one(int channel, channel_entry& ch, CidWork& cid,
                                          std::int8_t line, std::int8_t vox, std::int8_t value) {
  // The voice state is compared before the line state, because an unchanged line returns early
  // below. Any value other than 1 is reported as voice off.
  if (vox != ch.vox_state) {
    post(vox == 1 ? TQEV_VOXON : TQEV_VOXOFF, channel);
    ch.vox_state = vox;
  }
  const int type = ch.type;
  int state = line;
  // For a mobile channel the third byte is a status and not a ring count, so it must not turn an
  // on-hook line into a ringing one.
  if (type == TQ_CHTYPE_MOBILE) {
    ch.mobile_status = value;
  } else if (line == TQ_CST_ONHOOK && value >= 1) {
    // A ringing line reports on hook with its ring count.
    state = TQ_CST_RINGING;
  }

  if (state == ch.line_state) {
    // An on-hook trunk finishes a drop over two reports: the first turns DROPPING into DROPPED
    // with the drop event, the second turns DROPPED into IDLE with the release.
    if (type == TQ_CHTYPE_TRUNK && state == TQ_CST_ONHOOK) {
      if (ch.call_state == TQ_CST_DROPPING) {
        ch.call_state = TQ_CST_DROPPED;
        post(TQEV_DROPCALL, channel);
      } else if (ch.call_state == TQ_CST_DROPPED) {
        ch.call_state = TQ_CST_IDLE;
        post(TQEV_RELEASECALL, channel);
      }
    }
    return;
  }

  switch (state) {
    case TQ_CST_OFFHOOK:
      if (type == TQ_CHTYPE_TRUNK) {
        // The call state moves on along with the event, so the answered call no longer counts as
        // offered.
        if (ch.call_state == TQ_CST_OFFERED) {
          ch.call_state = TQ_CST_CONNECTED;
          post(TQEV_CONNECTED, channel);
        } else {
          post(TQEV_OFFHOOK, channel);
        }
      } else {
        post(TQEV_MONITOR_OFFHOOK, channel);
      }
      ch.line_state = TQ_CST_OFFHOOK;
      break;
    case TQ_CST_ONHOOK:
      if (type == TQ_CHTYPE_TRUNK) {
        if (ch.call_state == TQ_CST_DROPPING) post(TQEV_DROPCALL, channel);
        post(TQEV_RELEASECALL, channel);
        ch.call_state = TQ_CST_IDLE;
        logger_.log(kLogDebug, "dev%d: TQEV_RELEASECALL generated when linestate is TQ_CST_ONHOOK",
                    channel);
      } else if (type == TQ_CHTYPE_RECORD) {
        post(TQEV_MONITOR_ONHOOK, channel);
      }
      cid.reset(now());
      ch.line_state = TQ_CST_ONHOOK;
      break;
    case TQ_CST_RINGING:
      // Ringing straight after off hook means the on-hook report was missed. It is made up for
      // here, and the caller ID of the old call is cleared before the new one collects its own.
      if (ch.line_state == TQ_CST_OFFHOOK) {
        post(TQEV_MONITOR_ONHOOK, channel);
        cid.reset(now());
      }
      // Set after the reset, which would zero it. A later kBoxRing record on a monitored line is
      // compared with it: with 2 stored, a count of 2 stays silent and 3 is reported.
      cid.ring_count = value;
      ch.line_state = TQ_CST_RINGING;
      post(TQEV_MONITOR_RING, channel, 0);
      break;
    case TQ_CST_OFFLINE:
      post(TQEV_MONITOR_OFFLINE, channel);
      cid.reset(now());
      ch.line_state = TQ_CST_OFFLINE;
      break;
    case TQ_CST_UNAVAILABLE:
      post(TQEV_UNAVAILABLE, channel);
      ch.line_state = TQ_CST_UNAVAILABLE;
      break;
    case TQ_CST_IDLE:
      // An idle report during a drop only completes the drop. The stored state is then DROPPED and
      // not IDLE, so the next idle report differs again and brings the release.
      if (ch.line_state == TQ_CST_DROPPING) {
        post(TQEV_DROPCALL, channel);
        ch.line_state = TQ_CST_DROPPED;
      } else {
        post(TQEV_RELEASECALL, channel);
        ch.line_state = TQ_CST_IDLE;
      }
      break;
    case TQ_CST_OFFERED:
      post(TQEV_OFFERED, channel);
      ch.line_state = TQ_CST_OFFERED;
      break;
    case TQ_CST_CONNECTED:
      post(TQEV_CONNECTED, channel);
      ch.line_state = TQ_CST_CONNECTED;
      break;
    case TQ_CST_DISCONNECTED:
      post(TQEV_DISCONNECTED, channel);
      cid.reset(now());
      ch.line_state = TQ_CST_DISCONNECTED;
      break;
    case 17:
      post(TQEV_MOBILE_STATE17, channel);
      ch.line_state = 17;
      break;
    // An unknown state leaves the stored one as it was, so the next report is compared with the
    // last known state.
    default:
      break;
  }
}

// The resting state depends on the type: on hook for type 2, unavailable for mobile channels,
// offline for the rest.
void ChannelStateMachine::channel_offline(int channel) {
  channel_entry& ch = tables_.channels[channel];
  // The media side takes locks of its own: it is stopped before the
  // channel's lock is taken.
  if (ch.type == TQ_CHTYPE_MOBILE && ch.line_state != TQ_CST_UNAVAILABLE) {
    consumer_.stop_channel_media(channel);
  }
  ChannelCid& slot = link_.caller_ids(channel);
  std::lock_guard guard(slot.lock);
  switch (ch.type) {
    case 2:
      if (ch.line_state != TQ_CST_ONHOOK) {
        ch.line_state = TQ_CST_ONHOOK;
        post(TQEV_LINE_RESET, channel);
      }
      break;
    case TQ_CHTYPE_MOBILE:
      if (ch.line_state != TQ_CST_UNAVAILABLE) {
        post(TQEV_UNAVAILABLE, channel);
        ch.line_state = TQ_CST_UNAVAILABLE;
      }
      break;
    case TQ_CHTYPE_TRUNK:
      // A trunk on hook had no call to lose and is merely unavailable; in another line state the
      // host is told of a disconnection.
      post(ch.line_state == TQ_CST_ONHOOK ? TQEV_UNAVAILABLE : TQEV_DISCONNECTED, channel);
      ch.line_state = TQ_CST_OFFLINE;
      ch.call_state = 11;
      break;
    default:
      if (ch.line_state != TQ_CST_OFFLINE) {
        post(TQEV_MONITOR_OFFLINE, channel);
        ch.line_state = TQ_CST_OFFLINE;
      }
      break;
  }
  // Voice that was on gets its closing event, as no box report will follow to end it.
  if (ch.vox_state == 1) {
    post(TQEV_VOXOFF, channel);
    ch.vox_state = 0;
  }
  ch.hook_state = 0;
  ch.mobile_status = 0;
  ch.sim_present = 1;
  ch.last_sms_reference = 0;
}

// Caller-ID digits come without an end mark, so the number counts as complete once enough digits
// are held and no further one has been stored for the configured time.
void ChannelStateMachine::dtmf_cid_poll(int channel) {
  const TavoConfig& config = config_;
  if (!config.dtmf_cid_enable) return;
  ChannelCid& slot = link_.caller_ids(channel);
  std::lock_guard guard(slot.lock);
  CidWork& cid = slot.work;
  // A call can have two DTMF numbers, but none after an FSK one.
  if (cid.count >= 2 || (cid.count == 1 && cid.state == kCidStateFsk)) return;
  if (cid.dtmf_digits.size() < static_cast<std::size_t>(config.dtmf_cid_min_len)) return;
  // A tick that went back shows as a huge unsigned difference: done as well.
  if (platform::ticks_since(cid.last_digit, now()) <=
      static_cast<std::uint32_t>(config.dtmf_cid_timeout_ms)) {
    return;
  }
  const std::string_view number = strip_leading_zeros(cid.dtmf_digits.view());
  // The first number of a call goes to caller, the second to caller2.
  FixedText<64>& target = cid.count == 0 ? cid.caller : cid.caller2;
  target.assign(number);
  // Cleared only after the copy, because `number` is a view into these digits. The empty buffer
  // then collects a possible second number.
  cid.dtmf_digits.clear();
  // The count is posted before it is raised, so the host gets 0 with the first number and 1 with
  // the second.
  post(TQEV_MONITOR_CID, channel, TQ_CID_DTMF, cid.count);
  if (config.event_log) {
    logger_.log(kLogDebug, "dev%d: Event TQEV_MONITOR_CID generated, cid=%s, type=TQ_CID_DTMF",
                channel, std::string(cid.caller.view()).c_str());
  }
  ++cid.count;
  // This state lets a second number pass the check at the top, and cid_verify() hands it to the
  // host with its event.
  cid.state = kCidStateDtmf;
}

}  // namespace kelvane::tavolink
