#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "base/record_ring.h"
#include "tavolink.h"

namespace kelvane::tavolink {

class BoxCommands;
class ChannelGate;
class EventQueue;
class Tables;
class dev_record;
class lib_logger;

// SMS on mobile channels and text to speech on speech channels: splitting
// and coding of texts to send, the SIM storage commands, the received-SMS
// and status-report rings, and the box's progress records.
//
// Channel arguments are global channel indexes; the export methods return
// the C results of the exports.
class SmsService {
 public:
  static constexpr std::size_t kReceivedSlots = 256;
  static constexpr std::size_t kReportSlots = 64;
  static constexpr std::size_t kDatagramSize = 1052;
  static constexpr std::uint32_t kDatagramMagic = 0x87658765;
  static constexpr std::size_t kMaxNumberChars = 19;
  static constexpr std::size_t kMax8BitBytes = 699;
  static constexpr std::size_t kMaxHexGiven = 559;
  static constexpr std::size_t kMaxLocalBytes = 699;
  static constexpr std::size_t kMaxHexDigits = 2800;
  static constexpr std::size_t kPart8Bit = 160;
  static constexpr std::size_t kPartHex = 280;
  static constexpr std::size_t kPartHexShort = 268;
  static constexpr std::size_t kMaxSpeechBytes = 1000;
  static constexpr std::size_t kKeptSpeechBytes = 999;
  static constexpr std::size_t kTextBytes = 300;

  enum Flags : int {
    kFlagHexGiven = 0x0f,
    kFlagShortParts = 0x10,
    kFlagStatusReport = 0x20,
    kFlag8Bit = 0x40,
  };

  SmsService(const ChannelGate& gate, Tables& tables, BoxCommands& commands, EventQueue& events,
             lib_logger& logger);

  // tq_init: empty rings.
  void reset();

  int send_sms(int channel, const char* number, const char* text, int reference, int flags);
  int query(int channel);
  int read(int channel, int storage_index);
  int remove(int channel, int storage_index);
  int take_received();
  int take_received(tq_recv_smsinfo* out);
  int take_report(tq_sms_ssr_info* out);
  static int convert_hex(char* out, const char* hex);
  int speak(int channel, const char* text);
  int stop_speaking(int channel);

  // The last SMS that take_received() took (channel parameters 2225-2233).
  tq_recv_smsinfo last_taken() const;

  // A 1052-byte datagram on the large-data socket from `board`.
  void on_datagram(std::span<const std::uint8_t> datagram, int board);
  // Box records 25, 26, 29 and 81 to 90 (but 84, 85) for a channel.
  void on_record(int channel, const dev_record& record);
  static bool handles(std::uint8_t command);

 private:
  const ChannelGate& gate_;
  Tables& tables_;
  BoxCommands& commands_;
  EventQueue& events_;
  lib_logger& logger_;
  RecordRing<tq_recv_smsinfo, kReceivedSlots> received_;
  RecordRing<tq_sms_ssr_info, kReportSlots> reports_;
  mutable std::mutex last_lock_;
  tq_recv_smsinfo last_{};
};

}  // namespace kelvane::tavolink
