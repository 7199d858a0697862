/*
 * Feeds synthetic A-law voice to a recording engine and checks the files, caller buffers, events
 * and box commands that come out. Voice is queued per channel; for file recordings a thread of the
 * engine takes it in 320-byte chunks, encodes it and writes it, so a test has to stop the
 * recording or poll before it reads a result. Engine time comes from a clock the tests move by
 * hand, while waiting for the thread uses real time. Reading commands or events empties their
 * queue, so a check sees what came since the last read.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "base/tavo_config.h"
#include "codec/g711.h"
#include "codec/sound_reader.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "commands/command_sender.h"
#include "platform/clock.h"
#include "recording/recording_engine.h"
#include "temp_dir.h"
#include "voice/agc.h"
#include "voice/record_filter.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_file;
using testing_support::read_logs;
using testing_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// At 8000 samples a second and one A-law byte per sample, a record is 20 ms of voice; two records
// make one 320-byte chunk.
constexpr std::size_t kRecord = 160;

// Waits for `done` with a deadline, looking again every 50 µs.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// A missing or unreadable path counts as 0 bytes instead of throwing, so a size of 0 does not
// prove that the file exists.
std::uintmax_t file_size(const std::filesystem::path& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// Reads a little-endian header field from its highest byte down: 80 02 00 00 gives 0x280, which is
// 640. The offset is not checked, so the string has to hold four bytes from there on.
std::uint32_t le32(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return v;
}

// One voice record whose bytes tell it apart from others.
Bytes voice(int seed) {
  Bytes v(kRecord);
  // Values wrap at 256: seed 0 starts 0, 7, 14 and seed 1 starts 31, 38, 45. As 31 is odd, two
  // seeds give equal records only if they differ by a multiple of 256, so a lost or misplaced
  // record shows in a compare.
  for (std::size_t i = 0; i < kRecord; ++i)
    v[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return v;
}

// Quiet speech-like A-law: a 440 Hz tone at about -30 dBFS.
Bytes quiet_tone(std::size_t samples) {
  Bytes v(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    v[i] =
        codec::alaw_encode(static_cast<std::int16_t>(1000 * std::sin(i * 2 * M_PI * 440 / 8000)));
  }
  return v;
}

// The listeners that can keep a box stream on besides a recording. The defaults mean nobody: -1 is
// no PC listening channel, and the web monitor, when on, listens to channel 0 alone.
struct Users : StreamUsers {
  int pc_listen_channel() const override { return pc; }
  bool web_monitor_listens(int channel) const override { return web && channel == 0; }
  int pc = -1;
  bool web = false;
};

// One box of four channels: record lines 0, 1 and 3, a trunk on 2.
class RecordEngine : public ::testing::Test {
 protected:
  static constexpr int kChannels = 4;

  // The tables have to be built before the engine starts on them. Channels are marked open
  // directly in the tables, because a start on a channel that is not open is refused.
  void SetUp() override {
    TavoConfig config;
    BoxConfig box;
    box.ip = "127.0.0.1";
    box.channel_count = kChannels;
    box.channel_types = {TQ_CHTYPE_RECORD, TQ_CHTYPE_RECORD, TQ_CHTYPE_TRUNK, TQ_CHTYPE_RECORD};
    config.boxes.push_back(box);
    tables_->reset();
    tables_->build(config);
    tables_->number_channels();
    tables_->create_take_voice_fifos();
    for (int i = 0; i < kChannels; ++i)
      tables_->channels[i].open = 1;
    ASSERT_TRUE(events_.create());
    logger_.configure(dir_.path(), kLogDebug);
    ASSERT_TRUE(engine_.start(kChannels, 0));
  }

  void TearDown() override { engine_.stop(-1); }

  void push(int channel, const Bytes& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kRecord) {
      engine_.push_voice(channel,
                         std::span(bytes).subspan(at, std::min(kRecord, bytes.size() - at)));
    }
  }

  // Commands queued for the box, as (command byte, channel) pairs.
  std::vector<std::pair<int, int>> commands() {
    std::vector<std::pair<int, int>> out;
    pc_command c;
    while (rings_.take(0, c))
      out.emplace_back(c.command(), c.channel());
    return out;
  }

  std::vector<tq_event> events() {
    std::vector<tq_event> out;
    tq_event e{};
    while (events_.take(e) == 0)
      out.push_back(e);
    return out;
  }

  std::string path(const std::string& name) { return (dir_ / name).string(); }

  // The recording thread has taken every whole chunk pushed so far.
  bool taken(int channel) {
    // A whole chunk is 320 bytes, or 160 words, so fewer than 160 queued words leave at most a
    // part of one. The chunk taken last may still be on its way to the file.
    return eventually([&] { return engine_.queued_words(channel) < 160; });
  }

  // Members are built in this order and destroyed in reverse. The engine is given the objects
  // above it, so it has to stay last.
  TempDir dir_;
  lib_logger logger_;
  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
  CommandRings rings_{logger_};
  CommandSender sender_{rings_, *tables_, logger_};
  BoxCommands box_{*tables_, rings_, sender_};
  EventQueue events_{logger_};
  platform::ManualClock clock_{5000};
  RecordingEngine engine_{*tables_, box_, events_, logger_, clock_};
};

const std::pair<int, int> kStreamOn0{2, 0};
const std::pair<int, int> kStreamOff0{3, 0};

TEST_F(RecordEngine, AlawWithoutAgcHoldsTheBoxBytesAndDropsACutChunk) {
  const std::string file = path("a.wav");
  ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_ALAW, true, true), 0);
  EXPECT_EQ(commands(), (std::vector{kStreamOn0}));

  Bytes fed;
  for (int i = 0; i < 5; ++i) {
    const Bytes v = voice(i);
    fed.insert(fed.end(), v.begin(), v.end());
  }
  push(0, fed);
  // Two whole chunks of 320 bytes; the fifth record is half a chunk.
  EXPECT_EQ(engine_.terminate_sync(0), 0);
  EXPECT_EQ(engine_.state(0), 0);

  const std::string bytes = read_file(file);
  ASSERT_EQ(bytes.size(), 58u + 640);
  // The RIFF size leaves out the first 8 bytes of the file: 698 - 8 = 690.
  EXPECT_EQ(le32(bytes, 4), 50u + 640);
  EXPECT_EQ(le32(bytes, 46), 640u);  // fact count
  EXPECT_EQ(le32(bytes, 54), 640u);  // data size
  EXPECT_EQ(Bytes(bytes.begin() + 58, bytes.end()), Bytes(fed.begin(), fed.begin() + 640));

  const std::vector<tq_event> ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, TQEV_RECORDEND);
  EXPECT_EQ(ev[0].channel, 0);
  // 0 marks an end by request; a recording that reaches its time limit ends with 2.
  EXPECT_EQ(ev[0].param, 0);
  EXPECT_EQ(commands(), (std::vector{kStreamOff0}));
}

// What the record path must do to a chunk: AGC only on record lines asked
// for it, then gain and the filter, unless A-law is kept as it came.
Bytes reference(const Bytes& alaw, bool agc, int format) {
  std::vector<std::int16_t> s(alaw.size());
  std::transform(alaw.begin(), alaw.end(), s.begin(), codec::alaw_decode);
  if (agc) {
    Agc a;
    a.reset();
    a.process(s);
  }
  RecordFilter filter;
  // The whole input runs through in one pass, while the engine works chunk by chunk, so a match
  // also shows that the filter's history carries over from one chunk to the next.
  filter.run(s);
  Bytes out;
  for (const std::int16_t v : s) {
    if (format == TQ_RECFMT_PCM16) {
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    } else {
      out.push_back(codec::alaw_encode(v));
    }
  }
  return out;
}

TEST_F(RecordEngine, AgcRunsOnlyOnRecordLinesThatAskForIt) {
  struct Case {
    int channel;
    int code;
    bool agc;
    std::size_t header;
  };
  const Case cases[] = {
      {0, TQ_RECFMT_PCM16 | TQ_RECFLAG_AGC, true, 46},  // record line: AGC
      {1, TQ_RECFMT_PCM16, false, 46},                  // no flag: none
      {2, TQ_RECFMT_ALAW | TQ_RECFLAG_AGC, false, 58},  // trunk: none, but re-encoded
  };
  const Bytes fed = quiet_tone(640);
  // All three recordings are started and fed before the first is stopped, so AGC or filter state
  // shared between channels would spoil the comparison.
  for (const Case& c : cases) {
    const std::string file = path("agc" + std::to_string(c.channel) + ".wav");
    ASSERT_EQ(engine_.record_file(c.channel, file.c_str(), c.code, true, true), 0);
    push(c.channel, fed);
  }
  for (const Case& c : cases) {
    const std::string file = path("agc" + std::to_string(c.channel) + ".wav");
    const Bytes expected = reference(fed, c.agc, c.code & 0xFFF);
    EXPECT_EQ(engine_.terminate_sync(c.channel), 0);
    const std::string bytes = read_file(file);
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.header), bytes.end()), expected)
        << "channel " << c.channel;
  }
  // Guards the cases against passing for no reason: AGC has to change this tone, and filtering and
  // re-encoding have to change the A-law bytes, or the three cases could not be told apart.
  EXPECT_NE(reference(fed, true, 0), reference(fed, false, 0));
  EXPECT_NE(reference(fed, false, TQ_RECFMT_ALAW), fed);
}

TEST_F(RecordEngine, EveryCodecWritesWholeChunks) {
  struct Case {
    int code;
    bool wave;
    std::size_t header;
    std::size_t data;  // from one second of voice
  };
  // One second is 8000 samples, or 25 chunks of 320. A chunk gives 640 bytes of PCM16, 320 of
  // A-law or mu-law and 65 of GSM 6.10. MS ADPCM puts 500 samples into a block of 256 bytes, so
  // 8000 samples fill 16 blocks with nothing left over.
  const Case cases[] = {
      {TQ_RECFMT_PCM16, true, 46, 25 * 640},
      {TQ_RECFMT_ULAW, true, 58, 25 * 320},
      {TQ_RECFMT_ALAW | TQ_RECFLAG_VLOG, true, 678, 25 * 320},
      {TQ_RECFMT_MSADPCM, true, 90, 16 * 256},
      {TQ_RECFMT_GSM610, true, 60, 25 * 65},
      {TQ_RECFMT_OKIADPCM, false, 0, 25 * 160},  // 160 bytes per 40 ms, no header
  };
  const Bytes second = quiet_tone(8000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The code becomes part of the name; codec6.wav, opened again after the loop, is the MS ADPCM
    // file.
    const std::string file = path("codec" + std::to_string(c.code) + (c.wave ? ".wav" : ".vox"));
    ASSERT_EQ(engine_.record_file(0, file.c_str(), c.code, c.wave, true), 0);
    push(0, second);
    EXPECT_EQ(engine_.terminate_sync(0), 0);
    EXPECT_EQ(file_size(file), c.header + c.data);
    if (!c.wave) continue;
    std::unique_ptr<codec::SoundReader> reader;
    ASSERT_EQ(codec::SoundReader::open_file(file, &reader), codec::WaveError::kOk);
    EXPECT_EQ(reader->info().data_bytes, c.data);
  }

  // One engine-written file through an independent reader: libsndfile hears
  // what our own decoder hears.
  const std::string adpcm = path("codec6.wav");
  std::unique_ptr<codec::SoundReader> reader;
  ASSERT_EQ(codec::SoundReader::open_file(adpcm, &reader), codec::WaveError::kOk);
  std::vector<std::int16_t> ours(8000);
  std::size_t got = 0;
  ASSERT_EQ(reader->read_samples(ours, &got), codec::WaveError::kOk);
  ASSERT_EQ(got, 8000u);
  SF_INFO info{};
  SNDFILE* sf = sf_open(adpcm.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_MS_ADPCM);
  ASSERT_EQ(info.frames, 8000);
  std::vector<std::int16_t> theirs(8000);
  EXPECT_EQ(sf_read_short(sf, theirs.data(), 8000), 8000);
  sf_close(sf);
  EXPECT_EQ(theirs, ours);
  // Two decoders that both returned silence would agree, so at least one sample must differ from
  // zero.
  EXPECT_NE(std::count(ours.begin(), ours.end(), 0), 8000);
}

TEST_F(RecordEngine, MaxTimeEndsTheRecordingWithParamTwo) {
  const tq_record_options options{nullptr, 10000, 0};
  ASSERT_EQ(engine_.set_options(0, &options), 0);
  const std::string file = path("max.wav");
  ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_ALAW, true, true), 0);
  push(0, voice(1));
  clock_.advance(10000);
  push(0, voice(2));
  // The limit has to be passed, not just reached: at 10000 ms the channel still records, and at
  // 10001 it ends.
  EXPECT_EQ(engine_.state(0), 2);
  clock_.advance(1);
  ASSERT_TRUE(eventually([&] { return engine_.state(0) == 0; }));
  const std::vector<tq_event> ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, TQEV_RECORDEND);
  EXPECT_EQ(ev[0].param, 2);
  EXPECT_EQ(le32(read_file(file), 54), 320u);
}

TEST_F(RecordEngine, StreamOnIsResentThreeTimesWhileNoVoiceComes) {
  ASSERT_EQ(engine_.buf_start(0, TQ_RECFMT_ALAW), 0);
  EXPECT_EQ(commands(), (std::vector{kStreamOn0}));
  int resent = 0;
  // Steps in ms after the start: a re-send needs 1001 ms since the last one.
  for (const std::uint32_t step : {1000u, 1u, 1000u, 1u, 1001u, 1001u, 5000u}) {
    clock_.advance(step);
    engine_.stream_watchdog(0);
    const auto sent = commands();
    for (const auto& c : sent)
      EXPECT_EQ(c, kStreamOn0);
    resent += static_cast<int>(sent.size());
    if (step == 1000u) {
      EXPECT_TRUE(sent.empty());
    }
  }
  EXPECT_EQ(resent, 3);
  EXPECT_EQ(engine_.buf_finish(0), 0);
  // Throws away the stream-off from the finish above, so that the next check sees channel 1 alone.
  commands();

  // Once any voice came, nothing is re-sent.
  ASSERT_EQ(engine_.buf_start(1, TQ_RECFMT_ALAW), 0);
  push(1, voice(0));
  clock_.advance(2000);
  engine_.stream_watchdog(1);
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(RecordEngine, StreamOffOnlyWhenNobodyTakesTheVoice) {
  struct Case {
    int pc_listen;
    bool web;
    bool off;
  };
  const Case cases[] = {
      {-1, false, true}, {1, false, true},  // PC listening off, or on another channel
      {0, false, false}, {-1, true, false}, {0, true, false},
  };
  using Commands = std::vector<std::pair<int, int>>;
  Users users;
  engine_.set_stream_users(&users);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pc_listen << " " << c.web);
    users.pc = c.pc_listen;
    users.web = c.web;
    ASSERT_EQ(engine_.buf_start(0, TQ_RECFMT_ALAW), 0);
    engine_.stream_off_if_unused(0);  // still recording: never
    EXPECT_EQ(commands(), (std::vector{kStreamOn0}));
    const Commands expected = c.off ? Commands{kStreamOff0} : Commands{};
    EXPECT_EQ(engine_.buf_finish(0), 0);
    EXPECT_EQ(commands(), expected);
    // An idle channel is judged afresh on each call: with no listener the stream-off goes out a
    // second time, with one still nothing is sent.
    engine_.stream_off_if_unused(0);
    EXPECT_EQ(commands(), expected);
  }
  // The users object is local and the engine runs on until the fixture stops it, so the pointer
  // has to be cleared first.
  engine_.set_stream_users(nullptr);
}

TEST_F(RecordEngine, RefusedStartsLeaveTheChannelIdle) {
  tables_->channels[3].open = 0;
  struct Case {
    int channel;
    std::string file;
    int code;
    bool wave;
  };
  // Each row has one reason for refusal. Channels -1 and 4 lie just outside 0 to 3, OKI ADPCM is
  // taken as a headerless file but not as a WAV, code 5 is taken in neither form, and the last
  // path is in a directory that does not exist.
  const Case cases[] = {
      {-1, path("a.wav"), TQ_RECFMT_ALAW, true},
      {kChannels, path("a.wav"), TQ_RECFMT_ALAW, true},
      {3, path("a.wav"), TQ_RECFMT_ALAW, true},  // not open
      {0, path("a.wav"), TQ_RECFMT_OKIADPCM, true},
      {0, path("a.wav"), 5, true},
      {0, path("a.vox"), 5, false},
      {0, path("missing/a.wav"), TQ_RECFMT_ALAW, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_.record_file(c.channel, c.file.c_str(), c.code, c.wave, true), -1)
        << c.channel << " " << c.file << " " << c.code;
  }
  EXPECT_EQ(engine_.record_file(0, nullptr, TQ_RECFMT_ALAW, true, true), -1);
  EXPECT_EQ(engine_.state(0), 0);
  EXPECT_FALSE(std::filesystem::exists(path("a.vox")));

  // A start on a recording channel is refused and the running file goes on.
  const std::string file = path("a.wav");
  ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_ALAW, true, true), 0);
  EXPECT_EQ(engine_.record_file(0, path("b.wav").c_str(), TQ_RECFMT_ALAW, true, true), -1);
  // A busy channel has its own code here, while record_file answers -1 as for the other refusals.
  EXPECT_EQ(engine_.buf_start(0, TQ_RECFMT_ALAW), -3);
  push(0, voice(1));
  push(0, voice(2));
  EXPECT_EQ(engine_.terminate_sync(0), 0);
  EXPECT_EQ(file_size(file), 58u + 320);
  EXPECT_FALSE(std::filesystem::exists(path("b.wav")));
  EXPECT_EQ(engine_.terminate_sync(0), 0);  // idle: at once
}

TEST_F(RecordEngine, TwoStartersNeverShareAChannel) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready{0};
    int results[2] = {};
    auto starter = [&](int i) {
      ready.fetch_add(1);
      // Both threads spin until the other has arrived, so the two starts overlap as closely as
      // possible.
      while (ready.load() < 2) {
      }
      results[i] = engine_.record_file(0, path("race" + std::to_string(i)).c_str(), TQ_RECFMT_ALAW,
                                       false, true);
    };
    std::thread a(starter, 0);
    std::thread b(starter, 1);
    a.join();
    b.join();
    // Exactly one start may succeed. The results need no lock, because each thread writes its own
    // slot and both are joined before the read.
    ASSERT_EQ((results[0] == 0) + (results[1] == 0), 1) << round;
    ASSERT_EQ(engine_.terminate_sync(0), 0);
  }
}

// The old recording's end must never touch the next one: every restarted
// recording gets the voice that follows its start.
TEST_F(RecordEngine, StopAndRestartAlwaysGivesTheNewRecordingItsVoice) {
  const std::string file = path("cycle.vox");
  Bytes last;
  for (int cycle = 0; cycle < 10000; ++cycle) {
    ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_ALAW, false, true), 0) << cycle;
    last = voice(cycle);
    const Bytes second = voice(cycle + 1);
    last.insert(last.end(), second.begin(), second.end());
    push(0, last);
    ASSERT_EQ(engine_.terminate_sync(0), 0);
    // The voice is one chunk and the file has no header. terminate_sync returns after the file is
    // complete, so its size can be checked at once; 0 would point to a chunk lost to the old
    // recording.
    ASSERT_EQ(file_size(file), 320u) << cycle;
    ASSERT_EQ(engine_.state(0), 0);
    ASSERT_EQ(events().size(), 1u);
    ASSERT_EQ(commands(), (std::vector{kStreamOn0, kStreamOff0}));
  }
  const std::string bytes = read_file(file);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), last);
}

// A host that starts the next recording as soon as it takes the end of the
// last one never finds the channel still busy.
TEST_F(RecordEngine, TheEndEventFindsTheChannelIdle) {
  const std::string file = path("next.vox");
  for (int cycle = 0; cycle < 2000; ++cycle) {
    ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_ALAW, false, true), 0) << cycle;
    ASSERT_EQ(engine_.terminate(0), 0);
    // Taken the moment it is queued.
    tq_event e{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Spins without sleeping, so the state is read as soon after the event as possible. An engine
    // that queued the event before going idle could be caught in between.
    while (events_.take(e) != 0 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(e.code, TQEV_RECORDEND);
    ASSERT_EQ(engine_.state(0), 0) << cycle;
  }
  EXPECT_EQ(engine_.terminate_sync(0), 0);
}

TEST_F(RecordEngine, BufferRecordingsStayInsideTheCallersBuffer) {
  std::array<char, 400> buf;
  ASSERT_EQ(engine_.buf_start(0, TQ_RECFMT_ALAW), 0);
  Bytes fed;
  for (int i = 0; i < 3; ++i) {
    const Bytes v = voice(i);
    fed.insert(fed.end(), v.begin(), v.end());
  }
  push(0, fed);
  buf.fill(0x77);
  // 321 bytes: whole words only, so 320.
  ASSERT_EQ(engine_.buf_fill(0, buf.data(), 321, false), 0);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 320), Bytes(fed.begin(), fed.begin() + 320));
  EXPECT_EQ(buf[320], 0x77);
  // 400 bytes need 200 words; 80 are there.
  EXPECT_EQ(engine_.buf_fill(0, buf.data(), 400, true), -11);
  EXPECT_EQ(engine_.buf_finish(0), 0);
  EXPECT_EQ(engine_.state(0), 0);

  // Block codecs: one whole block per call, never past the end.
  ASSERT_EQ(engine_.buf_start(0, TQ_RECFMT_MSADPCM), 0);
  // One MS ADPCM block is 256 bytes, so 255 cannot hold one and the call is refused although no
  // voice has come yet.
  EXPECT_EQ(engine_.buf_fill(0, buf.data(), 255, false), -1);
  push(0, quiet_tone(640));
  buf.fill(0x77);
  ASSERT_EQ(engine_.buf_fill(0, buf.data(), 300, false), 0);
  EXPECT_TRUE(std::all_of(buf.begin() + 256, buf.begin() + 300, [](char c) { return c == 0x77; }));
  EXPECT_EQ(engine_.buf_fill(0, buf.data(), 300, true), 1);  // codes 0-3 only
  // A stop ends a buffer recording too, and later fills report it.
  EXPECT_EQ(engine_.terminate_sync(0), 0);
  EXPECT_EQ(engine_.state(0), 0);
  EXPECT_EQ(engine_.buf_fill(0, buf.data(), 300, false), 1);
}

TEST_F(RecordEngine, HeaderFollowsTheRecordingEveryFewSeconds) {
  const std::string file = path("crash.wav");
  ASSERT_EQ(engine_.record_file(0, file.c_str(), TQ_RECFMT_PCM16, true, true), 0);
  push(0, quiet_tone(320));
  ASSERT_TRUE(taken(0));
  // The data size sits just before the data, at 46 - 4 = 42. It is still 0 here, as little voice
  // has come and no time has passed.
  EXPECT_EQ(le32(read_file(file), 42), 0u);
  clock_.advance(RecordingEngine::kMaxWriteGapMs);
  // The refresh comes with the first chunk the thread handles after the
  // interval: the one above if it was still on its way, else the next one.
  std::uint32_t sent = 640;
  std::uint32_t covered = 0;
  ASSERT_TRUE(eventually([&] {
    if (const std::uint32_t now_covered = le32(read_file(file), 42); now_covered != 0) {
      covered = now_covered;
      return true;
    }
    // More voice goes in only once the queue has no whole chunk left, so the loop cannot overrun
    // it; each push adds 320 samples, 640 bytes of PCM16, to the upper bound.
    if (engine_.queued_words(0) < 160) {
      push(0, quiet_tone(320));
      sent += 640;
    }
    return false;
  }));
  // A crash now would leave a file that plays every chunk the header names.
  EXPECT_EQ(covered % 640, 0u);
  EXPECT_LE(covered, sent);
  EXPECT_GE(covered, 640u);
  const std::string bytes = read_file(file);
  EXPECT_EQ(le32(bytes, 4), 38u + covered);
  // The file may already hold more than the header counts, but not less, or a reader would run off
  // its end.
  EXPECT_GE(bytes.size(), 46u + covered);
  EXPECT_EQ(engine_.terminate_sync(0), 0);
}

// Each write of voice reaches the file with a header that counts it, with no
// timer to wait for: a crash loses at most what is still pending.
TEST_F(RecordEngine, EveryWriteBringsTheHeaderAlong) {
  struct Case {
    int code;
    std::size_t header;         // bytes before the data
    std::uint32_t first_write;  // kWriteMs of voice, in whole blocks
  };
  // Eight samples a millisecond. A GSM 6.10 chunk turns 320 of them into 65 bytes, so the count is
  // divided into chunks before it is multiplied.
  constexpr auto kSamples = static_cast<std::uint32_t>(RecordingEngine::kWriteMs * 8);
  const Case cases[] = {{TQ_RECFMT_ALAW, 58, kSamples},
                        {TQ_RECFMT_GSM610, 60, kSamples / 320 * 65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string file = path("each-write-" + std::to_string(c.code) + ".wav");
    ASSERT_EQ(engine_.record_file(0, file.c_str(), c.code, true, true), 0);
    // The clock stands still, so the timed header refresh plays no part. The 8320 samples have to
    // cover one full write but not two, because the file is read again after the poll and its
    // header is compared with the first write exactly.
    push(0, quiet_tone(8000 + 320));
    ASSERT_TRUE(eventually([&] { return le32(read_file(file), c.header - 4) != 0; }));
    const std::string bytes = read_file(file);
    EXPECT_EQ(le32(bytes, c.header - 4), c.first_write);
    EXPECT_EQ(le32(bytes, 4), c.header - 8 + c.first_write);
    EXPECT_GE(bytes.size(), c.header + c.first_write);
    EXPECT_EQ(engine_.terminate_sync(0), 0);
  }
}

TEST_F(RecordEngine, DroppedVoiceIsLoggedOnceASecondWithACount) {
  ASSERT_EQ(engine_.buf_start(0, TQ_RECFMT_ALAW), 0);
  // 8000 words hold 99 records; the 11 after them are dropped.
  for (int i = 0; i < 110; ++i)
    push(0, voice(i));
  std::array<char, 320> buf;
  ASSERT_EQ(engine_.buf_fill(0, buf.data(), 320, false), 0);
  for (int i = 0; i < 5; ++i)  // two fit again, three are dropped
    push(0, voice(i));
  // Three more records have been dropped, but the clock has not moved since the last report, so
  // this fill must add no line and keep their count.
  ASSERT_EQ(engine_.buf_fill(0, buf.data(), 320, false), 0);
  const std::string line = "dev0: Record fifo is full when writing, data (";
  const auto count = [&](const std::string& text) {
    const std::string logs = read_logs(dir_.path());
    std::size_t n = 0;
    for (auto at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(line), 1u);
  // 11 records of 160 bytes make 1760. One line holds the full sum, so it was written after the
  // last of these drops and not at the first.
  EXPECT_EQ(count(line + "1760) will miss."), 1u);
  clock_.advance(RecordingEngine::kDropReportMs);
  ASSERT_EQ(engine_.buf_fill(0, buf.data(), 320, false), 0);
  // The three held back are reported once the interval is over: 3 * 160 = 480.
  EXPECT_EQ(count(line + "480) will miss."), 1u);
  EXPECT_EQ(engine_.buf_finish(0), 0);
}

TEST_F(RecordEngine, OptionsAndGain) {
  struct Case {
    const char* digits;
    int result;
    const char* log;
  };
  // The # sign and the letter a are accepted as digits while x is not; the last string is valid
  // digits throughout but too long with its 32 characters.
  const Case cases[] = {
      {"12#a", 0, nullptr},
      {nullptr, 0, nullptr},
      {"12x", -3, "Validate digits fail: Invalid term digits"},
      {"01234567890123456789012345678901", -3, "Validate digits fail: Term digits string too long"},
  };
  for (const Case& c : cases) {
    const tq_record_options options{c.digits, 0, 5000};
    EXPECT_EQ(engine_.set_options(0, &options), c.result) << (c.digits ? c.digits : "null");
    if (c.log != nullptr) {
      EXPECT_NE(read_logs(dir_.path()).find(c.log), std::string::npos);
    }
  }
  // A missing options pointer gives -2, but the channel is checked first: channel 9 with the same
  // null gives -1.
  EXPECT_EQ(engine_.set_options(0, nullptr), -2);
  EXPECT_EQ(engine_.set_options(9, nullptr), -1);

  // Starts off at a value other than the default, so the 0 read back shows that get_gain wrote it.
  float gain = 1.0f;
  EXPECT_EQ(engine_.get_gain(0, &gain), 0);
  EXPECT_EQ(gain, 0.0f);
  EXPECT_EQ(engine_.set_gain(0, 6.0f), 0);
  EXPECT_EQ(engine_.get_gain(0, &gain), 0);
  EXPECT_EQ(gain, 6.0f);
  EXPECT_EQ(engine_.set_gain(-1, 6.0f), -1);
}

}  // namespace
}  // namespace kelvane::tavolink
