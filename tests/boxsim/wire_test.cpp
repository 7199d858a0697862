/*
 * Checks the byte formats that boxsim puts on the wire, and the caller ID, A-law, voice and script
 * code that feeds them, with no socket involved. The record tests compare encoded bytes with a hex
 * fixture and also decode the fixture, so an error shared by encoder and decoder still shows. The
 * other tests rely on rules the results must obey, such as a checksum, a seamless loop or parts
 * that join up again.
 */
#include "boxsim/wire.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "boxsim/caller_id.h"
#include "boxsim/script.h"
#include "boxsim/voice_source.h"
#include "hex_fixture.h"
#include "temp_folder.h"

namespace kelvane::boxsim {
namespace {

using testing::read_fixture;
using Bytes = std::vector<std::uint8_t>;

// Fixtures are vectors while records are encoded into arrays; one type on both sides lets
// EXPECT_EQ compare them and print the bytes.
template <std::size_t N>
Bytes to_vector(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

FskCallerId fsk(std::string number, FskFormat format = FskFormat::kSingle) {
  FskCallerId cid;
  cid.number = std::move(number);
  cid.format = format;
  return cid;
}

wire::ControlRecord with_sequence(wire::ControlRecord r, std::int32_t sequence) {
  r.sequence = sequence;
  return r;
}

wire::ControlRecord simple(std::uint8_t command, std::uint8_t channel, std::int32_t param,
                           std::int32_t sequence) {
  wire::ControlRecord r;
  r.command = command;
  r.channel = channel;
  r.param = param;
  r.sequence = sequence;
  return r;
}

struct RecordCase {
  const char* fixture;
  std::function<wire::ControlRecord()> build;
};

class BoxRecords : public ::testing::TestWithParam<RecordCase> {};

// What the box sends must match the fixtures byte for byte, and read back the same.
TEST_P(BoxRecords, EncodeMatchesFixtureAndDecodesBack) {
  const auto expected = read_fixture(GetParam().fixture);
  const auto record = GetParam().build();
  EXPECT_EQ(to_vector(wire::encode(record)), expected);
  // Decoding starts from the fixture, not from the encoder's output, so each direction is checked
  // on its own.
  const auto decoded = wire::decode_control(expected);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, record);
}

// These tables stand at namespace scope because the captureless lambdas below could not use local
// ones.
const wire::StatusEntry kStatus[] = {{0, 0}, {1, -1}, {2, 5}};
const wire::LevelEntry kLevels[] = {{0, 0x1234}, {5, 0x00ff}};
const wire::LineStatus kLines[] = {{1, 1, 0}, {2, 0, 3}, {2, 0, 0}, {4, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BoxRecords,
    ::testing::Values(
        RecordCase{"box_login_accept.hex",
                   [] {
                     return with_sequence(
                         wire::login_accept({8, "SIM0001", {2, 1}, {1, 1, 1, 1, 1, 1, 6, 6}}),
                         1000);
                   }},
        RecordCase{"box_login_refuse_held.hex",
                   [] { return with_sequence(wire::login_refuse(4, "127.0.0.9", 8080), 1000); }},
        RecordCase{"box_login_refuse_user.hex",
                   [] { return with_sequence(wire::login_refuse(2), 1000); }},
        RecordCase{"box_status_report.hex",
                   [] { return with_sequence(wire::status_report(kStatus), 1001); }},
        RecordCase{"box_level_report.hex",
                   [] { return with_sequence(wire::level_report(kLevels), 1002); }},
        RecordCase{"box_status_block.hex",
                   [] { return with_sequence(wire::status_block(0, kLines), 1003); }},
        RecordCase{"box_ring.hex", [] { return simple(wire::box::kRing, 2, 1, 1004); }},
        RecordCase{"box_off_hook.hex", [] { return simple(wire::box::kOffHook, 2, 0, 1005); }},
        RecordCase{"box_dtmf.hex", [] { return simple(wire::box::kDtmf, 2, '5', 1006); }},
        RecordCase{"box_on_hook.hex", [] { return simple(wire::box::kOnHook, 2, 0, 1007); }},
        RecordCase{"box_board_info.hex",
                   [] {
                     return with_sequence(wire::board_info("SIM0001", {2, 1}), 1008);
                   }},
        RecordCase{"box_connect_request.hex", [] { return wire::connect_request("SIM0001"); }},
        RecordCase{"box_cid_fsk_single.hex",
                   [] {
                     // encode_fsk makes the whole caller ID message with its checksum;
                     // caller_id_data then wraps it in one record for channel 1.
                     const auto bytes = encode_fsk(fsk("5551234"));
                     return with_sequence(wire::caller_id_data(1, bytes), 1009);
                   }},
        RecordCase{"box_cid_fsk_multiple.hex", [] {
                     const auto bytes = encode_fsk(fsk("5551234", FskFormat::kMultiple));
                     return with_sequence(wire::caller_id_data(1, bytes), 1010);
                   }}));

TEST(BoxWire, VoiceRecordAndCallNoteMatchFixtures) {
  wire::VoiceRecord voice;
  voice.channel = 5;
  // Each byte holds its own index, so audio that is shifted or swapped shows up.
  for (std::size_t i = 0; i < voice.audio.size(); ++i)
    voice.audio[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, wire::kRecordSize> bytes{};
  wire::encode(voice, bytes);
  const auto voice_fixture = read_fixture("box_voice.hex");
  EXPECT_EQ(to_vector(bytes), voice_fixture);
  // An empty optional never equals a value, so a refused fixture fails here without being read.
  EXPECT_EQ(wire::decode_voice(voice_fixture), voice);

  const wire::CallNote note{2, "230101120000-0001", "call back tomorrow"};
  const auto note_fixture = read_fixture("box_call_note.hex");
  EXPECT_EQ(to_vector(wire::encode(note)), note_fixture);
  EXPECT_EQ(wire::decode_note(note_fixture), note);
}

TEST(BoxWire, NoteTextsAreCutInsideTheirFields) {
  const wire::CallNote note{0, std::string(150, 's'), std::string(500, 'n')};
  const auto bytes = wire::encode(note);
  const auto back = wire::decode_note(bytes);
  ASSERT_TRUE(back);
  // The fields hold 100 and 400 bytes, and the last byte of each is kept for the closing zero: 150
  // characters are cut to 99, with the zero at 70 + 99 = 169, and 500 are cut to 399, with the
  // zero at 180 + 399 = 579.
  EXPECT_EQ(back->session, std::string(99, 's'));
  EXPECT_EQ(back->note, std::string(399, 'n'));
  EXPECT_EQ(bytes[70 + 99], 0);
  EXPECT_EQ(bytes[180 + 399], 0);
}

// Commands from the PC: the box must read every field the fixtures hold.
TEST(PcWire, CommandsDecodeFromFixtures) {
  const auto login = wire::decode_command(read_fixture("pc_login.hex"));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->command, wire::pc::kLogin);
  // decode_login has to find the same values that Pc::login sends: 5 in channel, 500 in param1,
  // the timeout in param2, and the password 16 bytes after the user name.
  const auto fields = wire::decode_login(*login);
  EXPECT_EQ(fields.app_mode, 5);
  EXPECT_EQ(fields.heartbeat_ms, 500);
  EXPECT_EQ(fields.heart_timeout_ms, 5000);
  EXPECT_EQ(fields.user, "velko");
  EXPECT_EQ(fields.password, "velko");

  const auto heartbeat = wire::decode_command(read_fixture("pc_heartbeat.hex"));
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(heartbeat->command, wire::pc::kHeartbeat);
  EXPECT_EQ(heartbeat->param1, 1);
  EXPECT_EQ(heartbeat->param2, 45296);
  EXPECT_EQ(heartbeat->data[3], 4);
  EXPECT_EQ(heartbeat->data[4], 0x10);
  EXPECT_EQ(heartbeat->data[5], 0x01);

  struct Simple {
    const char* fixture;
    std::uint8_t command;
    std::uint8_t channel;
    std::int32_t param1;
  };
  for (const auto& c :
       {Simple{"pc_status_request.hex", wire::pc::kStatusRequest, 0, 0},
        Simple{"pc_stream_on.hex", wire::pc::kStreamOn, 3, 8001},
        Simple{"pc_stream_off.hex", wire::pc::kStreamOff, 3, 8001},
        Simple{"pc_logout.hex", wire::pc::kLogout, 0, 0},
        Simple{"pc_large_data_address.hex", wire::pc::kLargeDataAddress, 0, 8101}}) {
    SCOPED_TRACE(c.fixture);
    const auto bytes = read_fixture(c.fixture);
    const auto command = wire::decode_command(bytes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, c.command);
    EXPECT_EQ(command->channel, c.channel);
    EXPECT_EQ(command->param1, c.param1);
    // Encoding the decoded command again must give the same bytes, which also covers fields not
    // compared above.
    EXPECT_EQ(to_vector(wire::encode(*command)), bytes);
  }
  EXPECT_EQ(wire::decode_command(read_fixture("pc_large_data_address.hex"))->text(), "127.0.0.1");
}

TEST(PcWire, LargeDataDecodesFromFixtures) {
  const auto sms = wire::decode_large_data(read_fixture("pc_sms_part.hex"));
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->type, 1);
  EXPECT_EQ(sms->channel, 2);
  EXPECT_TRUE(sms->sms_8bit());
  EXPECT_EQ(sms->sms_parts(), 2);
  EXPECT_EQ(sms->sms_part(), 1);
  // The two bytes differ, so a swapped byte order would read 0x3412 and fail.
  EXPECT_EQ(sms->sms_reference(), 0x1234);
  EXPECT_TRUE(sms->sms_wants_report());
  EXPECT_EQ(sms->sms_number(), "13800138000");
  EXPECT_EQ(sms->sms_text(), "Hello box");

  const auto speech = wire::decode_large_data(read_fixture("pc_speech_text.hex"));
  ASSERT_TRUE(speech);
  EXPECT_EQ(speech->type, 3);
  EXPECT_EQ(speech->channel, 0);
  EXPECT_EQ(speech->speech_text(), "Good morning");
}

TEST(Wire, DecodersRefuseWrongSizeOrMagic) {
  auto command = read_fixture("pc_logout.hex");
  EXPECT_FALSE(wire::decode_command(std::span(command).first(47)));
  command[0] ^= 1;
  EXPECT_FALSE(wire::decode_command(command));

  auto record = read_fixture("box_ring.hex");
  // A ring has the size of a voice record, so the refusal must come from its content.
  EXPECT_FALSE(wire::decode_voice(record));
  record.push_back(0);
  EXPECT_FALSE(wire::decode_control(record));

  auto note = read_fixture("box_call_note.hex");
  note[5] = 0;  // channel byte 0 names no channel
  EXPECT_FALSE(wire::decode_note(note));
  EXPECT_FALSE(wire::decode_large_data(Bytes{0x87, 0x65, 0x43}));
}

TEST(CallerId, FskChecksumAndBadChecksum) {
  for (auto format : {FskFormat::kSingle, FskFormat::kMultiple}) {
    auto cid = fsk("0123456789", format);
    cid.name = "KELVANE";
    const auto good = encode_fsk(cid);
    // good[1] counts the bytes between itself and the checksum; the type, the length and the
    // checksum add 3.
    ASSERT_EQ(good.size(), static_cast<std::size_t>(good[1]) + 3);
    unsigned sum = 0;
    for (auto b : good)
      sum += b;
    // The last byte is chosen so that the whole message sums to a multiple of 256: if the others
    // add up to 0x1F0, it is 0x10.
    EXPECT_EQ(sum % 256, 0u);
    cid.bad_checksum = true;
    const auto bad = encode_fsk(cid);
    EXPECT_NE(bad.back(), good.back());
  }
}

TEST(BoxAlaw, KnownCodesAndEveryCodeRoundTrips) {
  // The box's codes carry the sign the other way round from G.711 A-law, where 0xD5 decodes to 8
  // and 32767 encodes to 0xAA. A stock A-law routine in its place would turn the wave upside down.
  EXPECT_EQ(box_alaw(-32768), 0xAA);
  EXPECT_EQ(box_alaw(32767), 0x2A);
  EXPECT_EQ(box_alaw_decode(0xD5), -8);
  EXPECT_EQ(box_alaw_decode(0x55), 8);
  // Going from code to sample and back loses nothing; the other direction would, as many samples
  // share a code. The counter is an int because an 8-bit one would never reach 256.
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(box_alaw(box_alaw_decode(static_cast<std::uint8_t>(code))), code) << code;
  }
}

TEST(VoiceSourceTest, LoopsWithoutSeam) {
  const auto tone = VoiceSource::tone(1000, 0.5);
  ASSERT_EQ(tone.size(), 8000u);
  // 160 bytes from 7950 take the last 50 samples and then the first 110, so position must end at
  // 8110 - 8000 = 110.
  std::size_t position = 7950;
  std::array<std::uint8_t, 160> wrapped{};
  tone.fill(wrapped, position);
  EXPECT_EQ(position, 110u);
  std::size_t start = 0;
  std::array<std::uint8_t, 160> first{};
  tone.fill(first, start);
  // 1000 Hz repeats every 8 samples; 7950 is 6 samples into a period.
  for (std::size_t i = 0; i < wrapped.size(); ++i)
    EXPECT_EQ(wrapped[i], first[(i + 6) % 8]) << i;

  std::array<std::uint8_t, 160> quiet{};
  std::size_t p = 0;
  // A source without samples has nothing to loop over and must give silence.
  VoiceSource().fill(quiet, p);
  EXPECT_TRUE(
      std::all_of(quiet.begin(), quiet.end(), [](auto b) { return b == wire::kAlawSilence; }));
}

// A PCM16 mono wave file of the given rate, written by hand.
void write_wave(const std::filesystem::path& path, int rate,
                const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  // RIFF wants little-endian numbers; writing them straight from memory relies on a little-endian
  // machine.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header make 36. Eight samples are 16 bytes of data, so 52 is written.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  // Bytes per second: one channel of 2 bytes a sample, so 16000 at 8000 Hz. The 2 after it is the
  // size of one sample frame.
  u32(static_cast<std::uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), data);
}

TEST(VoiceSourceTest, WaveFileIsStreamedAsBoxAlaw) {
  const std::vector<std::int16_t> samples = {0, 1000, -1000, 32767, -32768, 8, -8, 500};
  const test_support::TempFolder folder("kelvane-boxsim");
  const auto good = folder / "voice.wav";
  write_wave(good, 8000, samples);
  std::error_code error;
  const auto source = VoiceSource::wave_file(good, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_EQ(source.size(), samples.size());
  std::array<std::uint8_t, 16> out{};
  std::size_t position = 0;
  source.fill(out, position);
  // 16 bytes from eight samples play the file twice, so this checks the loop as well as the
  // coding.
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], box_alaw(samples[i % samples.size()])) << i;
  }

  const auto wrong_rate = folder / "voice16k.wav";
  write_wave(wrong_rate, 16000, samples);
  VoiceSource::wave_file(wrong_rate, error);
  EXPECT_EQ(error, std::errc::invalid_argument);
  VoiceSource::wave_file(good.string() + ".missing", error);
  EXPECT_TRUE(error);
}

TEST(ScriptTest, RingsRiseAndFskSplitsIntoParts) {
  Script s;
  s.ring(3, 10, 20).caller_id_fsk(fsk("5551234"), 2).dtmf("12", 30);
  std::vector<std::int32_t> rings;
  Bytes cid;
  std::string digits;
  for (const auto& step : s.steps()) {
    if (step.kind != Script::Step::Kind::kControl) continue;
    if (step.command == wire::box::kRing) rings.push_back(step.param);
    if (step.command == wire::box::kCallerIdData) {
      // param is the length of this part, not of the whole message; joining the parts in order
      // must give back what encode_fsk made.
      EXPECT_EQ(step.param, static_cast<std::int32_t>(step.data.size()));
      cid.insert(cid.end(), step.data.begin(), step.data.end());
    }
    // The key travels as its character code, so '1' is 49 in param.
    if (step.command == wire::box::kDtmf) digits += static_cast<char>(step.param);
  }
  EXPECT_EQ(rings, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(cid, encode_fsk(fsk("5551234")));
  EXPECT_EQ(digits, "12");
}

}  // namespace
}  // namespace kelvane::boxsim
