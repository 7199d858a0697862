/*
 * Writes wave files with our encoders and SoundWriter, then has libsndfile and sox decode them and
 * compares their samples with ours. write_file produces both the file and the samples expected
 * from it; each test reads the file back through one outside program and demands exact equality,
 * not mere closeness. The reports of the command-line tools are searched too, so that a header
 * which decodes but draws complaints still fails.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "codec/codec.h"
#include "codec/g711.h"
#include "codec/ms_adpcm.h"
#include "codec/sound_writer.h"
#include "signals.h"
#include "temp_dir.h"

// Our wave files as other programs read them: libsndfile (through its API and
// sndfile-info) and sox.
namespace kelvane::codec {
namespace {

// Runs a shell command and returns its standard output and error as one text. A nonzero status is
// appended to that text, so callers need to look in one place only. The number is the raw wait
// status from pclose: on Linux an exit code of 1 appears as 256.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  std::size_t n;
  // Reading to the end before pclose matters: a child with more output than the pipe holds would
  // otherwise never finish writing.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) out += "\nexit status " + std::to_string(status);
  return out;
}

// A second of every kind of fixture, one after another, in whole blocks.
std::vector<std::int16_t> program(std::size_t block) {
  std::vector<std::int16_t> all;
  for (const auto s : {test::Signal::kTone300Low, test::Signal::kTone3400Full, test::Signal::kNoise,
                       test::Signal::kSilence, test::Signal::kBurst, test::Signal::kTone1000Low}) {
    // Rounds a second down to whole blocks, so that the joined signals also fill whole blocks. For
    // 500 samples that is 16 blocks, exactly 8000 samples.
    const auto part = test::make_signal(s, 8000 / block * block, block);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

struct Written {
  std::vector<std::uint8_t> coded;
  std::vector<std::int16_t> expected;  // what a correct decoder gives back
};

// Encodes the program, writes it as a wave file and returns the coded bytes with the samples a
// reader should get. The file is closed on return, so it can be opened by another program at once.
Written write_file(Format format, const std::string& path) {
  const BlockSize block = block_size(format);
  const std::vector<std::int16_t> in = program(block.samples);
  Written w;
  w.coded.resize(in.size() / block.samples * block.bytes);
  w.expected.resize(in.size());
  // For MS ADPCM the expected samples are the encoder's own reconstruction, not our decoder's
  // output. The outside decoder therefore checks the very values the encoder based its predictions
  // on. Each 500 samples become 256 bytes.
  if (format == Format::kMsAdpcm) {
    MsAdpcmEncoder encoder;
    for (std::size_t b = 0; b < in.size() / 500; ++b) {
      encoder.encode_block(std::span(in).subspan(b * 500).first<500>(),
                           std::span(w.coded).subspan(b * 256).first<256>(),
                           std::span(w.expected).subspan(b * 500, 500));
    }
  } else {
    make_encoder(format)->encode(in, w.coded);
    make_decoder(format)->decode(w.coded, w.expected);
  }
  // Standard A-law hears our reversed sign bit as a negation.
  if (format == Format::kAlaw) {
    // The negation can't overflow: each negative A-law value mirrors a positive one that fits in
    // 16 bits, so -32768 does not occur.
    for (auto& v : w.expected)
      v = static_cast<std::int16_t>(-v);
  }
  std::unique_ptr<SoundWriter> writer;
  // These are EXPECT checks because ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(SoundWriter::create(path, static_cast<int>(format), Container::kWave, Existing::kRefuse,
                                &writer),
            WaveError::kOk);
  EXPECT_EQ(writer->append(w.coded), WaveError::kOk);
  EXPECT_EQ(writer->close(), WaveError::kOk);
  return w;
}

std::vector<std::int16_t> read_with_libsndfile(const std::string& path, int* subformat) {
  // libsndfile wants the format field zero when it opens a file for reading, and fills the struct
  // from the header.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // With no file handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    ADD_FAILURE() << sf_strerror(nullptr);
    return {};
  }
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 8000);
  *subformat = info.format & SF_FORMAT_SUBMASK;
  std::vector<std::int16_t> out(static_cast<std::size_t>(info.frames));
  // sf_read_short counts single samples, not frames. The two agree because the file is mono.
  EXPECT_EQ(sf_read_short(file, out.data(), info.frames), info.frames);
  sf_close(file);
  return out;
}

struct External {
  const char* name;
  Format format;
  int sndfile_subformat;
};

void PrintTo(const External& e, std::ostream* os) {
  *os << e.name;
}

class Libsndfile : public ::testing::TestWithParam<External> {};

TEST_P(Libsndfile, ReadsOurSamples) {
  const External& p = GetParam();
  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  const Written w = write_file(p.format, path);
  int subformat = 0;
  const std::vector<std::int16_t> got = read_with_libsndfile(path, &subformat);
  // Checked apart from the samples, so that a file holding the right audio under another encoding
  // tag does not pass.
  EXPECT_EQ(subformat, p.sndfile_subformat);
  EXPECT_EQ(got, w.expected);

  const std::string report = run("sndfile-info '" + path + "'");
  // The first letter is left off to match both "Warning" and "warning"; "rror" works the same way.
  EXPECT_EQ(report.find("arning"), std::string::npos) << report;
  EXPECT_EQ(report.find("rror"), std::string::npos) << report;
  EXPECT_EQ(report.find("exit status"), std::string::npos) << report;
}

class Sox : public ::testing::TestWithParam<External> {};

TEST_P(Sox, ReadsOurSamples) {
  const External& p = GetParam();
  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  const std::string raw = (dir / "a.raw").string();
  const Written w = write_file(p.format, path);
  const std::string report =
      run("sox -V2 '" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
  // At -V2 sox prints warnings as well as failures, so an empty report means it had no complaint
  // and exited with 0.
  EXPECT_EQ(report, "");
  const std::vector<std::uint8_t> bytes = test::read_all(raw);
  std::vector<std::int16_t> got(bytes.size() / 2);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The -L option makes the raw file little-endian: bytes 0x00 0x80 join to 0x8000, which is
    // -32768.
    got[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  EXPECT_EQ(got, w.expected);
}

// Each entry pairs our format with the libsndfile subtype its header must announce. The Sox tests
// share the entries but don't use the subtype.
const External kPcm16{"Pcm16", Format::kPcm16, SF_FORMAT_PCM_16};
const External kUlaw{"Ulaw", Format::kUlaw, SF_FORMAT_ULAW};
const External kAlaw{"Alaw", Format::kAlaw, SF_FORMAT_ALAW};
const External kMsAdpcm{"MsAdpcm", Format::kMsAdpcm, SF_FORMAT_MS_ADPCM};
const External kGsm{"Gsm", Format::kGsm610, SF_FORMAT_GSM610};

std::string external_name(const ::testing::TestParamInfo<External>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, Libsndfile,
                         ::testing::Values(kPcm16, kUlaw, kAlaw, kMsAdpcm, kGsm), external_name);
// Debian's sox decodes GSM with the same libgsm as ours, which would prove nothing.
INSTANTIATE_TEST_SUITE_P(Codecs, Sox, ::testing::Values(kPcm16, kUlaw, kAlaw, kMsAdpcm),
                         external_name);

}  // namespace
}  // namespace kelvane::codec
