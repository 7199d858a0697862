// Playback, download, deletion and the grade view of the web's result
// records, over real HTTP on 127.0.0.1 against a real CallLog.dat, real
// recordings of every codec and a real Users.dat.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <soci/soci.h>
#include <sys/socket.h>
#include <unistd.h>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"
#include "core/state/core_state.h"
#include "temp_folder.h"
#include "web/byte_range.h"
#include "web/decode_marks.h"
#include "web/decoded_wave_source.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_server.h"
#include "web_test_server.h"

namespace kelvane::web {
namespace {

namespace fs = std::filesystem;

// Two seconds at 8000 samples per second: whole blocks of every codec.
constexpr std::size_t kSamples = 16000;

// Gives 64 lower-case hexadecimal digits for any input. Each byte is written high half first, so
// 0xAF becomes "af".
std::string Sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i)
    hex += {kHex[digest[i] >> 4], kHex[digest[i] & 0x0f]};
  return hex;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Creates the parent folders first, because opening a stream for writing does not.
void WriteFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A tone of `count` samples in `format`, as the recorder writes it.
void WriteRecording(const fs::path& file, codec::Format format, std::size_t count = kSamples) {
  fs::create_directories(file.parent_path());
  std::vector<std::int16_t> samples(count);
  // A peak of 8000 stays well inside 16 bits, so nothing clips. A step of 0.2 radians at 8000
  // samples per second is a tone of about 255 Hz.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.2));
  auto encoder = codec::make_encoder(format);
  // Two bytes per sample is what 16-bit PCM needs, the largest of the formats here; the extra 1024
  // bytes leave room for codecs that round up to whole blocks. Only the count that encode returns
  // is written.
  std::vector<std::uint8_t> coded(count * 2 + 1024);
  const std::size_t bytes = encoder->encode(samples, coded);
  // OKI ADPCM is stored as bare codes without a wave header, so a reader cannot learn the format
  // from the content. The tests give these files a .vox name.
  const auto container =
      format == codec::Format::kOkiAdpcm ? codec::Container::kRaw : codec::Container::kWave;
  std::unique_ptr<codec::SoundWriter> writer;
  // Replacing an existing file is needed by the marks test, which writes a second recording to the
  // same path. A failed ASSERT leaves only this helper, so the test that called it goes on.
  ASSERT_EQ(codec::SoundWriter::create(file.string(), static_cast<int>(format), container,
                                       codec::Existing::kReplace, &writer),
            codec::WaveError::kOk);
  ASSERT_EQ(writer->append(std::span(coded).first(bytes)), codec::WaveError::kOk);
  ASSERT_EQ(writer->close(), codec::WaveError::kOk);
}

// The number of samples that sox decodes from a wave file.
std::size_t SoxSamples(const fs::path& wave, const fs::path& raw) {
  // The paths are put in single quotes for the shell, so they must not contain one themselves. The
  // output is forced to signed 16-bit samples, which the division by 2 below relies on.
  const std::string command = "sox -q -t wav '" + wave.string() + "' -t raw -e signed -b 16 '" +
                              raw.string() + "' 2>/dev/null";
  // A missing sox or a file it rejects gives 0, which never equals the expected length, so the
  // test fails instead of passing unchecked.
  if (std::system(command.c_str()) != 0) return 0;
  return static_cast<std::size_t>(fs::file_size(raw) / 2);
}

// The reply to a GET as it comes over the wire, head and body, for the
// header values that the HTTP client would decode.
std::string RawGet(int port, const std::string& path, const httplib::Headers& headers) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Stays empty when the connection fails; the caller's search for a header then fails.
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // "Connection: close" makes the server end the connection after its reply. The loop below
    // reads until then, so without it the read would wait on a connection kept alive.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
      request += name + ": " + value + "\r\n";
    // The empty line ends the request head; the server does not answer before it.
    request += "\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    // A reply can arrive in several pieces. The loop ends on 0, when the server has closed, and on
    // a negative value, an error.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// Both rights default to "yes", so a test that names only the channels gets a user whom nothing
// but the channel scope can hold back.
struct User {
  std::string name;
  std::string channels;  // SearchRight: "all", "3|4", "" (none)
  std::string play = "yes";
  std::string del = "yes";
};

// Sorvic's web with its login and record pages on a home folder of its own.
class RecordFilesTest : public web_test::WebServerTest {
 protected:
  RecordFilesTest()
      : WebServerTest("kelvane-web-files"),
        records_(state_, call_log_, web_db_lock_, clock_, login_.Sessions(), dispatcher_) {
    // Data holds the recordings that stored paths are relative to, and System is where
    // GradeDetail.dat is placed.
    fs::create_directories(home_.path() / "Data");
    fs::create_directories(home_.path() / "System");
    state_.Texts.update([](core::MessageTexts& texts) {
      texts[core::TextId::WebLogPlayDownloadSucc] = "User [%s] fetched [%s]";
      texts[core::TextId::WebLogPlayDownloadFail] = "User [%s] missed [%s]";
      texts[core::TextId::WebLogDel] = "User [%s] deleted [ID=%d]";
      texts[core::TextId::WebSummarize] = "Total";
      texts[core::TextId::WebResultIsEmpty] = "Result is empty";
    });
    // Three scopes: every channel, channel 3 only, and none. All three may play and delete, so a
    // refusal in the tests below comes from the channel of the record.
    AddUser({"boss", "all"});
    AddUser({"chan3", "3"});
    AddUser({"nobody", ""});
    // Comes last: records_ is already built on the shared dispatcher, and the texts and users are
    // in place before the first request.
    StartServer();
  }

  // The server has to stop here and not in the base class. records_ belongs to this class and is
  // destroyed before the base destructor runs, so a request still being served could otherwise
  // reach a handler whose object is gone.
  ~RecordFilesTest() override { StopServer(); }

  void AddUser(const User& user) {
    core::UserRow row;
    row.UserName = user.name;
    row.SearchRight = user.channels;
    row.PlayRight = user.play;
    row.DelRight = user.del;
    // LogOn posts this same password for every user.
    SaveUser(row, "pw");
  }

  // A new call record on `chan` with `wave` as its stored path; its ID.
  int AddRecord(int chan, const std::string& wave, const std::string& seq_id = {}) {
    core::ACallLogInfo record;
    record.Chan = chan;
    record.StartDate = "2026-05-01";
    record.StartTime = "10:00:00";
    record.DuringTime = "00:00:02";
    record.WaveFilePath = wave;
    // Without a given value each record gets its own SeqID: "S1" for the first, "S2" for the
    // second.
    record.SeqID = seq_id.empty() ? "S" + std::to_string(next_id_) : seq_id;
    EXPECT_EQ(call_log_.InsertCallLog(record), 0);
    // Mirrors the ID that the database gives the new row, counting from 1 in an empty table. A row
    // inserted in any other way would put the two out of step, and tests would then ask for the
    // wrong record.
    return next_id_++;
  }

  bool RecordExists(int id) {
    // Opens the database file on a connection of its own, so the answer is what was really stored
    // and not what the server believes.
    const auto db = core::OpenSqliteFile(call_log_.CallLogDbPath());
    int count = 0;
    *db << "select count(*) from CallLogTable where ID = :id", soci::use(id), soci::into(count);
    return count == 1;
  }

  // The cookies of a logged-on session of `user`.
  httplib::Headers LogOn(const std::string& user) {
    httplib::Client client("127.0.0.1", server_->Port());
    const auto result = client.Post("/logon", "username=" + user + "&password=pw",
                                    "application/x-www-form-urlencoded");
    // The client does not follow redirects by default, so the 302 of a successful login is visible
    // here.
    EXPECT_TRUE(result && result->status == 302) << user;
    std::string cookie;
    if (result) {
      for (const auto& [name, value] : result->headers) {
        if (name != "Set-Cookie") continue;
        if (!cookie.empty()) cookie += "; ";
        // Keeps only the pair before the first semicolon: "SessionToken=abc; Path=/" becomes
        // "SessionToken=abc". The attributes are meant for the browser and are not sent back.
        cookie += value.substr(0, value.find(';'));
      }
    }
    return {{"Cookie", cookie}};
  }

  httplib::Result Get(const std::string& user, const std::string& path,
                      httplib::Headers extra = {}) {
    // Every call logs on again. Logins of one name share a session, so repeated calls do not use
    // up the slots.
    httplib::Headers headers = LogOn(user);
    // Headers is a multimap: an extra header is added beside the cookie and does not replace one
    // of the same name.
    headers.insert(extra.begin(), extra.end());
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Get(path.c_str(), headers);
  }

  std::size_t SlotOf(const std::string& user) {
    // The user must be logged on already, since the result is used without a test.
    return login_.Sessions().FindSessionByUser(user)->Slot;
  }

  // A folder beside the home folder, for files that the web must not reach and for decoded output.
  test_support::TempFolder outside_{"kelvane-web-outside"};
  WebRecords records_;
  int next_id_ = 1;
};

// The name serves as the test's suffix, and the extension of the file matters: it is what sets the
// headerless OKI recording apart from the wave files.
struct CodecCase {
  const char* name;
  codec::Format format;
  const char* file;
};
// GoogleTest calls this to print a parameter; otherwise it would show the raw bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFilesCodecTest : public RecordFilesTest,
                             public ::testing::WithParamInterface<CodecCase> {};

TEST_P(RecordFilesCodecTest, PlayerGetsAWaveThatSoxDecodesToTheRecordingsLength) {
  const CodecCase& c = GetParam();
  const std::string stored = std::string("2026/05/01/") + c.file;
  WriteRecording(home_.path() / "Data" / stored, c.format);
  const int id = AddRecord(1, stored);

  // The player's own flag, and a browser's audio element without it.
  for (const httplib::Headers& extra :
       {httplib::Headers{}, httplib::Headers{{"Sec-Fetch-Dest", "audio"}}}) {
    // The first round asks with the flag and no header, the second with the header and no flag, so
    // each way must be enough by itself.
    const std::string inline_flag = extra.empty() ? "&inline=1" : "";
    const auto reply = Get(
        "boss", "/play?file=" + std::string(c.file) + "&rid=" + std::to_string(id) + inline_flag,
        extra);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "audio/wav");
    // No disposition header, so the browser plays the reply instead of saving it.
    EXPECT_EQ(reply->get_header_value("Content-Disposition"), "");
    // 44 bytes is the size of a plain PCM wave header, the least that a valid reply can have.
    ASSERT_GE(reply->body.size(), 44u);
    EXPECT_EQ(reply->body.substr(0, 4), "RIFF");
    const fs::path wave = outside_.path() / "played.wav";
    WriteFile(wave, reply->body);
    // An outside decoder has to find all 16000 samples, so neither a wrong length in the header
    // nor a lost last block goes unnoticed.
    EXPECT_EQ(SoxSamples(wave, outside_.path() / "played.raw"), kSamples) << c.name;
    // A PCM recording needs no decoding, so the player must get the stored file byte for byte.
    if (c.format == codec::Format::kPcm16) {
      EXPECT_EQ(reply->body, ReadFile(home_.path() / "Data" / stored));
    }
  }
}

// The OKI file has its extension in capitals, while the range test uses ".vox"; both have to be
// taken as OKI.
INSTANTIATE_TEST_SUITE_P(EveryCodec, RecordFilesCodecTest,
                         ::testing::Values(CodecCase{"pcm", codec::Format::kPcm16, "pcm.wav"},
                                           CodecCase{"alaw", codec::Format::kAlaw, "alaw.wav"},
                                           CodecCase{"ulaw", codec::Format::kUlaw, "ulaw.wav"},
                                           CodecCase{"msadpcm", codec::Format::kMsAdpcm,
                                                     "msadpcm.wav"},
                                           CodecCase{"gsm", codec::Format::kGsm610, "gsm.wav"},
                                           CodecCase{"oki", codec::Format::kOkiAdpcm, "oki.VOX"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordFilesTest, DownloadSendsTheStoredBytesUnderAnEscapedName) {
  // Stored with the separators of the other system; the name has a quote.
  const std::string name = "call \"1\" 张.wav";
  // On disk the folders are separated by slashes, while the record below stores backslashes, so
  // the server has to translate the path to find the file.
  WriteRecording(home_.path() / "Data/2026/05" / name, codec::Format::kAlaw);
  const int id = AddRecord(1, "2026\\05\\" + name);
  const auto reply = Get("boss", "/play?file=x&rid=" + std::to_string(id));
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/octet-stream");
  // Hashes are compared so that a failure prints two short strings and not the whole binary body.
  EXPECT_EQ(Sha256(reply->body), Sha256(ReadFile(home_.path() / "Data/2026/05" / name)));
  // The plain filename may hold only simple characters: each quote becomes "_", and the Chinese
  // character becomes three, one for each of its UTF-8 bytes E5 BC A0. The filename* form carries
  // the real name in percent encoding.
  const std::string raw =
      RawGet(server_->Port(), "/play?file=x&rid=" + std::to_string(id), LogOn("boss"));
  EXPECT_NE(raw.find("\r\nContent-Disposition: attachment; filename=\"call _1_ ___.wav\"; "
                     "filename*=UTF-8''call%20%221%22%20%E5%BC%A0.wav\r\n"),
            std::string::npos)
      << raw.substr(0, raw.find("\r\n\r\n"));
  // The log shows the file parameter of the request, "x", while the name offered for saving comes
  // from the stored path.
  EXPECT_NE(WebLog().find("User [boss] fetched [x]"), std::string::npos);
}

TEST_F(RecordFilesTest, RangesOfTheStoredAndTheDecodedFile) {
  WriteRecording(home_.path() / "Data/r.wav", codec::Format::kPcm16);
  WriteRecording(home_.path() / "Data/r.vox", codec::Format::kOkiAdpcm);
  const int pcm = AddRecord(1, "r.wav");
  const int oki = AddRecord(1, "r.vox");
  const std::string stored = ReadFile(home_.path() / "Data/r.wav");
  const auto whole_oki = Get("boss", "/play?rid=" + std::to_string(oki) + "&inline=1");
  ASSERT_TRUE(whole_oki && whole_oki->status == 200);
  const std::string decoded = whole_oki->body;
  // A 44-byte header and 16000 samples of two bytes make 32044 bytes.
  ASSERT_EQ(decoded.size(), 44 + 2 * kSamples);

  // first and length describe the expected slice of the whole body; for status 416 they are not
  // used.
  struct Case {
    std::string path;
    const std::string* whole;
    std::string range;
    int status;
    std::size_t first;
    std::size_t length;
  };
  const std::string pcm_path = "/play?rid=" + std::to_string(pcm);
  const std::string oki_path = "/play?rid=" + std::to_string(oki) + "&inline=1";
  const std::size_t size = stored.size();
  // Both ends of a range count, so 45-10000 is 9956 bytes. An end past the file is cut to its
  // size, a start at the size gives 416, and a request for two ranges gets the whole file with
  // 200. Samples begin at offset 44, so byte 45 is the second half of the first sample.
  const std::vector<Case> cases = {
      {pcm_path, &stored, "bytes=0-99", 206, 0, 100},
      {pcm_path, &stored, "bytes=100-", 206, 100, size - 100},
      {pcm_path, &stored, "bytes=-10", 206, size - 10, 10},
      {pcm_path, &stored, "bytes=5-999999999", 206, 5, size - 5},
      {pcm_path, &stored, "bytes=" + std::to_string(size) + "-", 416, 0, 0},
      {pcm_path, &stored, "bytes=0-1,5-6", 200, 0, size},
      // Odd starts inside the samples of a decoder that keeps state.
      {oki_path, &decoded, "bytes=45-10000", 206, 45, 9956},
      {oki_path, &decoded, "bytes=20001-", 206, 20001, decoded.size() - 20001},
      {oki_path, &decoded, "bytes=-3", 206, decoded.size() - 3, 3},
      {oki_path, &decoded, "bytes=" + std::to_string(decoded.size()) + "-", 416, 0, 0},
  };
  for (const Case& c : cases) {
    const auto reply = Get("boss", c.path, {{"Range", c.range}});
    ASSERT_TRUE(reply) << c.range;
    EXPECT_EQ(reply->status, c.status) << c.range;
    const std::string total = std::to_string(c.whole->size());
    if (c.status == 416) {
      // A 416 reply names no range, only the total size, so that the client can ask again
      // correctly.
      EXPECT_EQ(reply->get_header_value("Content-Range"), "bytes */" + total);
      continue;
    }
    EXPECT_EQ(reply->body, c.whole->substr(c.first, c.length)) << c.range;
    if (c.status == 206) {
      // The last position is inclusive: for the first OKI case the header reads "bytes
      // 45-10000/32044".
      EXPECT_EQ(reply->get_header_value("Content-Range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) +
                    "/" + total)
          << c.range;
    }
  }
}

// Recordings of the codecs whose decoders carry their state from sample to
// sample, long enough for several marks.
struct MarkedCodec {
  const char* name;
  codec::Format format;
  const char* file;
};
// Makes 320000 samples, or 640000 bytes once decoded.
constexpr std::size_t kLongSamples = 8000 * 40;  // 40 s
const MarkedCodec kMarkedCodecs[] = {{"gsm", codec::Format::kGsm610, "long.wav"},
                                     {"oki", codec::Format::kOkiAdpcm, "long.vox"}};

// `length` bytes of `source` from `offset`, read as the server streams them.
std::string BytesOf(DecodedWaveSource& source, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t done = 0;
  // ReadAt may return less than asked for, so reading goes on until the length is reached or a
  // read gives 0 at the end.
  while (done < length) {
    const std::size_t n = source.ReadAt(
        offset + done, std::span(bytes.data() + done, std::min<std::size_t>(length - done, 65536)));
    if (n == 0) break;
    done += n;
  }
  // Cuts off what was never read; otherwise the zero bytes at the end would hide a short read
  // behind the right length.
  bytes.resize(done);
  return bytes;
}

class DecodeMarksTest : public ::testing::TestWithParam<MarkedCodec> {};

// A browser seeks late in a long call, then back: the second range starts
// from the nearest mark that the first one left, not from the start, and
// its bytes are those of a decode from the start.
TEST_P(DecodeMarksTest, ABackwardRangeStartsFromTheNearestMarkWithTheSameBytes) {
  const test_support::TempFolder folder("kelvane-web-marks");
  const fs::path file = folder.path() / GetParam().file;
  WriteRecording(file, GetParam().format, kLongSamples);
  // Opened without marks, so this is the plain decode from the start that every later range is
  // compared with.
  const auto whole_source = DecodedWaveSource::Open(file);
  ASSERT_TRUE(whole_source);
  const std::string whole = BytesOf(*whole_source, 0, whole_source->Size());
  ASSERT_EQ(whole.size(), DecodedWaveSource::kHeaderBytes + 2 * kLongSamples);

  DecodeMarkCache cache;
  constexpr std::size_t kRange = 65536;
  // Sample 300000 leaves 20000 samples, or 40000 bytes, so the 65536 asked for run past the end.
  // BytesOf stops there and substr cuts at the same place, so the two still compare equal.
  const std::uint64_t late = DecodedWaveSource::kHeaderBytes + 2 * 300'000;
  // Decoding this far leaves marks in the cache, which the second source of the same file picks
  // up.
  const auto first = DecodedWaveSource::Open(file, cache.For(file));
  ASSERT_TRUE(first);
  EXPECT_EQ(BytesOf(*first, late, kRange), whole.substr(late, kRange));

  // Backwards, starting inside a sample.
  const std::uint64_t back = DecodedWaveSource::kHeaderBytes + 2 * 200'001 + 1;
  // A new source, as a new request would open one. It shares only the cache with the first, so any
  // saving must come from the marks.
  const auto resumed = DecodedWaveSource::Open(file, cache.For(file));
  ASSERT_TRUE(resumed);
  EXPECT_EQ(BytesOf(*resumed, back, kRange), whole.substr(back, kRange));
  const auto unmarked = DecodedWaveSource::Open(file);
  ASSERT_TRUE(unmarked);
  EXPECT_EQ(BytesOf(*unmarked, back, kRange), whole.substr(back, kRange));
  std::printf(
      "%s: a backward range of %zu bytes at sample 200001 decoded %llu samples from a "
      "mark, %llu from the start\n",
      GetParam().name, kRange, static_cast<unsigned long long>(resumed->DecodedSamples()),
      static_cast<unsigned long long>(unmarked->DecodedSamples()));
  // The nearest mark lies at most kMarkEvery samples before the range. The range itself is 65536
  // bytes, about 32768 samples, so adding kRange as if it were samples leaves some slack.
  EXPECT_LT(resumed->DecodedSamples(), DecodedWaveSource::kMarkEvery + kRange);
  // Without marks, every sample before the range has to be decoded first, because each one depends
  // on those before it.
  EXPECT_GT(unmarked->DecodedSamples(), 200'000u);

  // A file written anew has none of the old marks.
  WriteRecording(file, GetParam().format, kLongSamples / 2);
  // Asks for a mark before a position that the old recording had reached. The new file is half as
  // long, and an old mark would resume its decoder with the state of other audio.
  EXPECT_FALSE(cache.For(file)->Before(kLongSamples));
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeMarksTest, ::testing::ValuesIn(kMarkedCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

// Over HTTP: ranges late, then early, then late again, of one recording
// are the bytes of its whole decode.
TEST_F(RecordFilesTest, RangesBackAndForthInALongRecordingMatchItsWholeDecode) {
  // Both recordings run through one server, so marks kept for one file must not leak into the
  // other.
  for (const MarkedCodec& c : kMarkedCodecs) {
    SCOPED_TRACE(c.name);
    WriteRecording(home_.path() / "Data" / c.file, c.format, kLongSamples);
    const std::string path = "/play?rid=" + std::to_string(AddRecord(1, c.file)) + "&inline=1";
    const auto whole = Get("boss", path);
    ASSERT_TRUE(whole && whole->status == 200);
    // The offsets jump late, early, late, early. 600001 starts inside a sample, 100000 and 400002
    // start on one, and 7 starts inside the header, so that reply joins 37 header bytes to the
    // first samples.
    for (const std::size_t first : {600'001u, 100'000u, 400'002u, 7u}) {
      const auto reply =
          Get("boss", path,
              {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + 9999)}});
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, 206);
      EXPECT_EQ(reply->body, whole->body.substr(first, 10000)) << first;
    }
  }
}

// Two outcomes must be kept apart. A range that is well formed but lies outside the body is
// unsatisfiable, while a header that cannot be read as one range is ignored and the whole body is
// sent.
TEST(ByteRangeTest, ChoosesOneSatisfiableRangeOrTheWholeBody) {
  struct Case {
    const char* header;
    ByteRange::Kind kind;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
  };
  using K = ByteRange::Kind;
  // All cases use a body of 100 bytes: "10-" leaves 90, and "-200" asks for more than there is and
  // gets all 100. "-0" asks for no bytes and is unsatisfiable. The number of twenty nines does not
  // fit into 64 bits and must count as unreadable, not wrap round to a small offset.
  const Case cases[] = {
      {"bytes=0-0", K::kPart, 0, 1},           {"bytes=10-", K::kPart, 10, 90},
      {"BYTES=10-19", K::kPart, 10, 10},       {"bytes=-200", K::kPart, 0, 100},
      {"bytes=100-", K::kUnsatisfiable, 0, 0}, {"bytes=-0", K::kUnsatisfiable, 0, 0},
      {"bytes=9-3", K::kWhole, 0, 100},        {"bytes=a-3", K::kWhole, 0, 100},
      {"items=0-3", K::kWhole, 0, 100},        {"bytes=0-1,3-4", K::kWhole, 0, 100},
      {"bytes=+1-3", K::kWhole, 0, 100},       {"bytes=99999999999999999999-", K::kWhole, 0, 100},
  };
  for (const Case& c : cases) {
    const std::string header = c.header;
    const ByteRange range = ChooseByteRange(&header, 100);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    // Position and length have no meaning for an unsatisfiable range.
    if (c.kind == K::kUnsatisfiable) continue;
    EXPECT_EQ(range.first, c.first) << c.header;
    EXPECT_EQ(range.length, c.length) << c.header;
  }
  // A null pointer stands for a request without a Range header.
  EXPECT_EQ(ChooseByteRange(nullptr, 7).length, 7u);
}

TEST_F(RecordFilesTest, AFileMovedToTheBackupFolderIsStillFound) {
  const fs::path backup = outside_.path() / "backup";
  // The file exists only under the backup folder, below the same relative path that the record
  // stores, so it can be found only through the setting changed below.
  WriteRecording(backup / "Data/2026/05/b.wav", codec::Format::kUlaw);
  const int id = AddRecord(1, "2026/05/b.wav");
  // The setting changes while the server is running, so it has to be read for each request and not
  // once at the start.
  state_.SystemSettings.update(
      [&](auto& settings) { settings.BackupInfo.BackupPath = backup.string(); });
  const auto reply = Get("boss", "/play?file=b.wav&rid=" + std::to_string(id));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, ReadFile(backup / "Data/2026/05/b.wav"));
}

TEST_F(RecordFilesTest, DeleteRemovesTheRowThenTheFileAndLogs) {
  WriteRecording(home_.path() / "Data/d.wav", codec::Format::kPcm16);
  const int id = AddRecord(3, "d.wav");
  // Sends the headers of a request from the web's own page, which the check against foreign pages
  // must let through. The record is on channel 3, the only one this user may reach.
  const auto reply = Get("chan3", "/delete?rid=" + std::to_string(id),
                         {{"Origin", "http://127.0.0.1:" + std::to_string(server_->Port())},
                          {"Sec-Fetch-Site", "same-origin"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_FALSE(RecordExists(id));
  EXPECT_FALSE(fs::exists(home_.path() / "Data/d.wav"));
  EXPECT_NE(WebLog().find("User [chan3] deleted [ID=" + std::to_string(id) + "]"),
            std::string::npos);
}

TEST_F(RecordFilesTest, AFailedDeleteKeepsTheRowAndTheFileAndLogsNothing) {
  WriteRecording(home_.path() / "Data/keep.wav", codec::Format::kPcm16);
  const int id = AddRecord(1, "keep.wav");
  {
    // The trigger makes the database refuse every deletion. The connection is closed at the end of
    // this block, before the request, so it cannot hold a lock in the server's way.
    const auto db = core::OpenSqliteFile(call_log_.CallLogDbPath());
    *db << "create trigger refuse before delete on CallLogTable "
           "begin select raise(abort, 'refused'); end";
  }
  const auto reply = Get("boss", "/delete?rid=" + std::to_string(id));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(RecordExists(id));
  // This is why the row goes first: had the file been removed before the refused deletion, the
  // record would be left pointing to nothing.
  EXPECT_TRUE(fs::exists(home_.path() / "Data/keep.wav"));
  EXPECT_EQ(WebLog().find("deleted"), std::string::npos);
}

// The session's search state as the result pages left it: `records`
// matching records, on page `page`.
void StoreSearch(WebSessionTable& sessions, std::size_t slot, const std::string& user, int records,
                 int page) {
  // Needs a user who is logged on in this slot, since the search state belongs to the session.
  auto search = sessions.Search(slot, user);
  ASSERT_TRUE(search);
  search->Searched = true;
  search->RecordCount = records;
  // Rounds up. With 20 records to a page, 21 records give (21 + 19) / 20 = 2 pages, 20 give 1, and
  // 0 give 0.
  search->PageCount = (records + WebSearchState::kPageSize - 1) / WebSearchState::kPageSize;
  search->CurrentPage = page;
  ASSERT_TRUE(sessions.SetSearch(slot, user, *search));
}

TEST_F(RecordFilesTest, DeletingTheOnlyRecordOfTheLastPageMovesToThePageBefore) {
  // Gives the records the IDs 1 to 21. Their file does not exist, and the deletion must work all
  // the same.
  for (int i = 0; i < 21; ++i)
    AddRecord(1, "none.wav");
  // The login comes before StoreSearch, which needs the session's slot. The request is then sent
  // with these cookies directly, because Get would log on once more.
  const httplib::Headers cookies = LogOn("boss");
  StoreSearch(login_.Sessions(), SlotOf("boss"), "boss", 21, 2);
  httplib::Client client("127.0.0.1", server_->Port());
  const auto reply = client.Get("/delete?rid=1", cookies);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  const auto search = login_.Sessions().Search(SlotOf("boss"), "boss");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->RecordCount, 20);
  EXPECT_EQ(search->PageCount, 1);
  // Page 2 held one record. With 20 left there is no page 2, so the session must move back or it
  // would show an empty page.
  EXPECT_EQ(search->CurrentPage, 1);
}

TEST_F(RecordFilesTest, DeletingTheLastRecordShowsTheEmptyResult) {
  const int id = AddRecord(1, "none.wav");
  const httplib::Headers cookies = LogOn("boss");
  StoreSearch(login_.Sessions(), SlotOf("boss"), "boss", 1, 1);
  httplib::Client client("127.0.0.1", server_->Port());
  const auto reply = client.Get(("/delete?rid=" + std::to_string(id)).c_str(), cookies);
  ASSERT_TRUE(reply);
  // With nothing left, the reply is the text for an empty result, and the page count drops to 0
  // and not to 1.
  EXPECT_NE(reply->body.find("Result is empty"), std::string::npos);
  const auto search = login_.Sessions().Search(SlotOf("boss"), "boss");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->RecordCount, 0);
  EXPECT_EQ(search->PageCount, 0);
}

// GradeDetail.dat in the System folder with `rows` (SQL value lists).
void WriteGradeDetail(const fs::path& file, const std::vector<std::string>& rows) {
  const std::string_view ddl[] = {
      "create table GradeDetail(SessionID text, InfoType integer, Seq integer, Str1 text, "
      "Str2 text, Int1 integer, Float1 real, Float2 real)"};
  // Each row is put into the statement as it stands, so the callers write SQL values with their
  // own quotes. Returning true reports that the filling succeeded.
  ASSERT_TRUE(core::CreateSqliteDatabase(file, ddl, 0644, [&](soci::session& db) {
    for (const std::string& row : rows)
      db << "insert into GradeDetail values (" + row + ")";
    return true;
  }));
}

// The page's title and its six column headings. The fixture sets no texts for them, so the page
// must bring them itself.
constexpr std::string_view kCaptions[] = {
    "通话记录考核得分详情", "序号", "考核项", "考核项说明", "最大分数", "得分", "得分率"};

TEST_F(RecordFilesTest, GradeViewWithoutGradeDetailShowsTheCaptionsAndNoRows) {
  AddRecord(1, "none.wav", "SEQ1");
  const auto reply = Get("boss", "/viewgrade?seqid=SEQ1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  for (std::string_view caption : kCaptions)
    EXPECT_NE(reply->body.find(caption), std::string::npos) << caption;
  // A "{%" left in the page would be a placeholder that nobody filled in.
  EXPECT_EQ(reply->body.find("{%"), std::string::npos);
  // The centred cell opens each row of results, so its absence means that there are no rows.
  EXPECT_EQ(reply->body.find("<td align=center>"), std::string::npos);
}

TEST_F(RecordFilesTest, GradeViewListsTheCriteriaBySeqWithTheirSums) {
  AddRecord(1, "none.wav", "SEQ1");
  AddRecord(1, "none.wav", "SEQ0");
  // The rows are stored out of order, so the page has to sort them by Seq. ' Tone ' must be
  // trimmed and the markup escaped. The row with InfoType 2 and the one of another call must be
  // left out of both the list and the sums.
  WriteGradeDetail(
      home_.path() / "System/GradeDetail.dat",
      {"'SEQ1', 1, 2, ' Tone ', 'friendly', 10, 7.5, 75",
       "'SEQ1', 1, 1, 'Greeting', '<b>hello</b>', 20, 19.25, 96.25",
       "'SEQ1', 2, 3, 'hidden', 'not shown', 5, 5, 100",
       "'SEQ2', 1, 1, 'other call', '', 5, 5, 100", "'SEQ0', 1, 1, 'zero', '', 0, 0, 0"});
  struct Case {
    const char* seqid;
    std::string rows;
  };
  // For SEQ1 the sums are 20 + 10 = 30 and 19.25 + 7.5 = 26.75, a rate of 89.17%. Both 19.25 and
  // 26.75 are exact ties and round to the even digit, giving 19.2 and 26.8. For SEQ0 the maximum
  // is 0, so the total's rate stays empty instead of dividing by zero.
  const Case cases[] = {
      {"SEQ1",
       "<tr><td align=center>1</td><td>Greeting</td><td>&lt;b&gt;hello&lt;/b&gt;</td>"
       "<td align=right>20</td><td align=right>19.2</td><td align=right>96.25%</td></tr>"
       "<tr><td align=center>2</td><td>Tone</td><td>friendly</td>"
       "<td align=right>10</td><td align=right>7.5</td><td align=right>75.00%</td></tr>"
       "<tr><td colspan=3 align=right>Total</td><td align=right>30</td>"
       "<td align=right>26.8</td><td align=right>89.17%</td></tr>"},
      {"SEQ0",
       "<tr><td align=center>1</td><td>zero</td><td></td><td align=right>0</td>"
       "<td align=right>0.0</td><td align=right>0.00%</td></tr>"
       "<tr><td colspan=3 align=right>Total</td><td align=right>0</td>"
       "<td align=right>0.0</td><td align=right></td></tr>"},
  };
  for (const Case& c : cases) {
    const auto reply = Get("boss", std::string("/viewgrade?seqid=") + c.seqid);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find(c.rows), std::string::npos) << c.seqid << "\n" << reply->body;
  }
}

// Requests that must give an error or nothing and change nothing.
struct SecurityCase {
  // The constructor lets the table below leave out the last two texts; an empty one switches its
  // check off.
  SecurityCase(const char* name, const char* user, std::string path, httplib::Headers headers,
               int status, std::string must_show = {}, std::string must_not_show = {})
      : name(name),
        user(user),
        path(std::move(path)),
        headers(std::move(headers)),
        status(status),
        must_show(std::move(must_show)),
        must_not_show(std::move(must_not_show)) {}

  const char* name;
  const char* user;
  std::string path;  // "{rid}" stands for the case's record, "{other}" for channel 5's
  httplib::Headers headers;
  int status;
  std::string must_show;      // in the body; empty: no check
  std::string must_not_show;  // in the body or the headers
};

void PrintTo(const SecurityCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFilesSecurityTest : public RecordFilesTest,
                                public ::testing::WithParamInterface<SecurityCase> {};

// One request per case, against the same set of files and records. Whatever the reply, all records
// and files must still be there afterwards.
TEST_P(RecordFilesSecurityTest, RefusedAndNothingChanges) {
  const SecurityCase& c = GetParam();
  // A file outside the home folder that stored paths try to reach.
  const fs::path victim = outside_.path() / "victim.wav";
  WriteRecording(victim, codec::Format::kPcm16);
  // A link inside Data that points out of it: its path looks harmless, and only resolving it shows
  // where the file really is.
  fs::create_symlink(victim, home_.path() / "Data/link.wav");
  WriteRecording(home_.path() / "Data/ok.wav", codec::Format::kPcm16);
  WriteRecording(home_.path() / "Data/ch5.wav", codec::Format::kPcm16);
  // The keys double as placeholders in the request paths and as endings of the SeqIDs, so "{ok}"
  // and "SEQ-ok" mean the same record.
  const std::map<std::string, std::string> stored = {
      {"ok", "ok.wav"},
      {"climb", "..\\..\\" + victim.lexically_relative(home_.path() / "Data").string()},
      {"absolute", victim.string()},
      {"empty", ""},
      {"link", "link.wav"}};
  std::map<std::string, int> ids;
  for (const auto& [key, path] : stored)
    ids[key] = AddRecord(3, path, "SEQ-" + key);
  // The one record on channel 5, outside the scope of the user who may see only channel 3.
  const int other = AddRecord(5, "ch5.wav", "SEQ-5");
  WriteGradeDetail(home_.path() / "System/GradeDetail.dat",
                   {"'SEQ-5', 1, 1, 'secret', '', 5, 5, 100",
                    "'SEQ-ok', 1, 1, '<script>alert(1)</script>', 'x', 5, 5, 100"});

  std::string path = c.path;
  // Replaces every occurrence by searching again from the start, so a value must not contain its
  // own key or the loop would not end. The values here are numbers.
  const auto put = [&path](const std::string& key, const std::string& value) {
    for (std::size_t at; (at = path.find(key)) != std::string::npos;)
      path.replace(at, key.size(), value);
  };
  for (const auto& [key, id] : ids)
    put("{" + key + "}", std::to_string(id));
  put("{other}", std::to_string(other));
  put("{port}", std::to_string(server_->Port()));
  httplib::Headers headers;
  // Taken by copy because the case is const and the value may be changed before it is sent.
  for (auto [name, value] : c.headers) {
    for (std::size_t at; (at = value.find("{port}")) != std::string::npos;)
      value.replace(at, 6, std::to_string(server_->Port()));
    headers.emplace(name, value);
  }

  const auto reply = Get(c.user, path, headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, c.status);
  if (!c.must_show.empty()) {
    EXPECT_NE(reply->body.find(c.must_show), std::string::npos);
  }
  if (!c.must_not_show.empty()) {
    EXPECT_EQ(reply->body.find(c.must_not_show), std::string::npos);
    // The headers are searched too, since a file name from the request could end up in
    // Content-Disposition.
    for (const auto& [name, value] : reply->headers)
      EXPECT_EQ(value.find(c.must_not_show), std::string::npos) << name;
  }
  for (const auto& [key, id] : ids)
    EXPECT_TRUE(RecordExists(id)) << key;
  EXPECT_TRUE(RecordExists(other));
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(home_.path() / "Data/ok.wav"));
  EXPECT_TRUE(fs::exists(home_.path() / "Data/ch5.wav"));
  const std::string log = WebLog();
  EXPECT_EQ(log.find("deleted"), std::string::npos);
  // A line break sent as %0D%0A must not start a new line in the log, where it could pass for an
  // entry of its own.
  EXPECT_EQ(log.find("\nInjected"), std::string::npos);
}

const std::string kNotFound = "was not found on this server.";

// A record outside the user's channels gives the same 404 as one without a file, so the reply does
// not reveal that it exists. A deletion out of scope gives 200 and deletes nothing. The
// foreign-page cases use boss, who may delete the record, so their 403 can come only from the
// headers. An ID that is not a plain number gives 400.
INSTANTIATE_TEST_SUITE_P(
    EveryHandler, RecordFilesSecurityTest,
    ::testing::Values(
        SecurityCase{"PlayStoredClimb", "chan3", "/play?file=f&rid={climb}", {}, 404, kNotFound},
        SecurityCase{
            "PlayStoredAbsolute", "chan3", "/play?file=f&rid={absolute}", {}, 404, kNotFound},
        SecurityCase{"PlayStoredEmpty", "chan3", "/play?file=f&rid={empty}", {}, 404, kNotFound},
        SecurityCase{
            "PlaySymlinkOutOfData", "chan3", "/play?file=f&rid={link}", {}, 404, kNotFound},
        SecurityCase{"PlayFileParamIgnored",
                     "chan3",
                     "/play?file=../../etc/passwd&rid={ok}",
                     {},
                     200,
                     "RIFF",
                     "root:"},
        SecurityCase{"PlayOutOfScope", "chan3", "/play?file=f&rid={other}", {}, 404, kNotFound},
        SecurityCase{"PlayNeitherScope", "nobody", "/play?file=f&rid={ok}", {}, 404, kNotFound},
        SecurityCase{"PlayInjectedRid", "boss", "/play?file=f&rid=1%20OR%201=1", {}, 400},
        SecurityCase{"PlayCrLfInFile",
                     "chan3",
                     "/play?file=a%0D%0AInjected&rid={ok}",
                     {},
                     200,
                     "RIFF",
                     "Injected"},
        SecurityCase{"NotFoundCrLfInFile",
                     "chan3",
                     "/play?file=a%0D%0AInjected&rid={empty}",
                     {},
                     404,
                     kNotFound},
        SecurityCase{"PlayXssInFile",
                     "chan3",
                     "/play?file=%3Cscript%3Ealert(1)%3C/script%3E&rid={other}",
                     {},
                     404,
                     "&lt;script&gt;",
                     "<script>"},
        SecurityCase{"DeleteInjectedRid", "boss", "/delete?rid=1%20OR%201=1", {}, 400},
        SecurityCase{"DeleteOutOfScope", "chan3", "/delete?rid={other}", {}, 200},
        SecurityCase{"DeleteNeitherScope", "nobody", "/delete?rid={ok}", {}, 200},
        SecurityCase{"DeleteCrossOrigin",
                     "boss",
                     "/delete?rid={ok}",
                     {{"Origin", "http://evil.example"}},
                     403},
        SecurityCase{"DeleteOriginOfAnotherPort",
                     "boss",
                     "/delete?rid={ok}",
                     {{"Origin", "http://127.0.0.1:1"}},
                     403},
        SecurityCase{"DeleteCrossSiteFetch",
                     "boss",
                     "/delete?rid={ok}",
                     {{"Sec-Fetch-Site", "cross-site"}},
                     403},
        SecurityCase{"DeleteSameSiteFetch",
                     "boss",
                     "/delete?rid={ok}",
                     {{"Sec-Fetch-Site", "same-site"}},
                     403},
        SecurityCase{
            "ViewGradeOutOfScope", "chan3", "/viewgrade?seqid=SEQ-5", {}, 200, "", "secret"},
        SecurityCase{
            "ViewGradeNeitherScope", "nobody", "/viewgrade?seqid=SEQ-ok", {}, 200, "", "alert"},
        SecurityCase{"ViewGradeInjectedSeqId",
                     "chan3",
                     "/viewgrade?seqid=%27%20OR%201=1%20--",
                     {},
                     200,
                     "",
                     "secret"},
        SecurityCase{"ViewGradeXssInTexts",
                     "chan3",
                     "/viewgrade?seqid=SEQ-ok",
                     {},
                     200,
                     "&lt;script&gt;alert(1)&lt;/script&gt;",
                     "<script>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordFilesTest, DeleteOfPathsOutsideDataRemovesTheRowButNeverTheTarget) {
  const fs::path victim = outside_.path() / "victim.wav";
  WriteRecording(victim, codec::Format::kPcm16);
  fs::create_symlink(victim, home_.path() / "Data/link.wav");
  // Four stored paths that must not lead to a deletion: one that climbs out of Data, an absolute
  // one, an empty one and a link. The record itself goes each time, so a bad path cannot make a
  // row impossible to delete.
  for (const std::string& stored :
       {std::string("..\\..\\") + victim.lexically_relative(home_.path() / "Data").string(),
        victim.string(), std::string(), std::string("link.wav")}) {
    const int id = AddRecord(1, stored);
    const auto reply = Get("boss", "/delete?rid=" + std::to_string(id));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(RecordExists(id)) << stored;
    EXPECT_TRUE(fs::exists(victim)) << stored;
    // The link has to stay as well: neither it nor its target may be removed.
    EXPECT_TRUE(fs::is_symlink(home_.path() / "Data/link.wav")) << stored;
  }
}

}  // namespace
}  // namespace kelvane::web
