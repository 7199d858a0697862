/*
 * Opens Sun and wave files with one channel and hands out either their raw data bytes or 16-bit
 * samples. The header is parsed into a SoundInfo, whose coding picks the decoder and whose block
 * sizes drive all conversions between bytes and samples. Raw and decoded reads share position_,
 * the byte offset in the data of the next read from the source. Decoded samples wait in decoded_,
 * with decoded_next_ marking the first one not yet delivered, so whatever moves position_
 * elsewhere must also empty that buffer.
 */
#include "codec/sound_reader.h"

#include <algorithm>
#include <cstring>

#include "codec/g711.h"
#include "codec/gsm610.h"
#include "codec/ms_adpcm.h"

namespace kelvane::codec {
namespace {

// Small blocks are read and decoded this many bytes at a time.
constexpr std::size_t kReadBytes = 4096;

// Sun files: 16-bit big-endian samples, and A-law with the standard sign.
class Pcm16BeDecoder final : public Decoder {
 public:
  Format format() const override { return Format::kPcm16; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override {
    const std::size_t n = std::min(in.size() / 2, out.size());
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = static_cast<std::int16_t>((in[2 * i] << 8) | in[2 * i + 1]);
    }
    return n;
  }
  void reset() override {}
};

// Negates what alaw_decode returns, because the two sides use opposite signs; the decoder for wave
// A-law does not go through here.
class StandardAlawDecoder final : public Decoder {
 public:
  Format format() const override { return Format::kAlaw; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override {
    const std::size_t n = std::min(in.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<std::int16_t>(-alaw_decode(in[i]));
    return n;
  }
  void reset() override {}
};

std::uint32_t be32(const std::uint8_t* p) {
  // The first byte is widened before the shift, since shifting it by 24 as an int could reach the
  // sign bit.
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Needs the 24 bytes that open() has read. Some fields of info are already set when an encoding is
// refused, so info counts only when the result is kOk.
WaveError parse_sun(ByteSource& source, const std::uint8_t* head, SoundInfo* info) {
  const std::uint32_t header = be32(head + 4);
  const std::uint32_t declared = be32(head + 8);
  const std::uint32_t encoding = be32(head + 12);
  // A smaller offset would place the data inside the fixed fields, and a larger one would make the
  // subtraction for the available bytes wrap round.
  if (header < 24 || header > source.size()) return WaveError::kMalformed;
  if (be32(head + 20) != 1) return WaveError::kUnsupported;
  info->container = SoundContainer::kSun;
  info->tag = encoding;
  info->sample_rate = be32(head + 16);
  switch (encoding) {
    case 1:
      info->coding = SampleCoding::kUlaw, info->block_bytes = 1, info->block_samples = 1;
      break;
    case 3:
      info->coding = SampleCoding::kPcm16Be, info->block_bytes = 2, info->block_samples = 1;
      break;
    case 23:
      // Two 4-bit codes to a byte. decoder_for has no decoder for this coding, so such a file
      // opens but yields raw data only.
      info->coding = SampleCoding::kG721, info->block_bytes = 1, info->block_samples = 2;
      break;
    case 27:
      info->coding = SampleCoding::kAlawStd, info->block_bytes = 1, info->block_samples = 1;
      break;
    default:
      return WaveError::kUnsupported;
  }
  info->data_offset = header;
  // A declared length beyond the end of the file is cut back: 1000 declared with 600 present gives
  // 600.
  const std::uint64_t available = source.size() - header;
  // All ones means "unknown size": the data runs to the end of the file.
  info->data_bytes =
      declared == 0xFFFFFFFF ? available : std::min<std::uint64_t>(declared, available);
  return WaveError::kOk;
}

WaveError parse_format(const WaveFormat& format, SoundInfo* info) {
  const std::uint32_t tag = format.tag;
  const std::uint32_t block_align = format.block_align;
  const std::uint32_t bits = format.bits_per_sample;
  info->tag = tag;
  info->sample_rate = format.sample_rate;
  if (format.channels != 1) return WaveError::kUnsupported;
  if (tag == kWaveTagPcm && bits == 16) {
    info->coding = SampleCoding::kPcm16Le, info->block_bytes = 2, info->block_samples = 1;
  } else if ((tag == kWaveTagAlaw || tag == kWaveTagUlaw) && bits == 8) {
    info->coding = tag == kWaveTagAlaw ? SampleCoding::kAlaw : SampleCoding::kUlaw;
    info->block_bytes = 1, info->block_samples = 1;
  } else if (tag == kWaveTagMsAdpcm && block_align >= 7) {
    info->coding = SampleCoding::kMsAdpcm;
    // Seven header bytes carry two samples and each further byte two more: a block of 256 bytes
    // holds 249 * 2 + 2 = 500 samples.
    info->block_bytes = block_align, info->block_samples = (block_align - 7) * 2 + 2;
  } else if (tag == kWaveTagGsm610 && block_align == kGsmPairBytes) {
    info->coding = SampleCoding::kGsm610;
    info->block_bytes = kGsmPairBytes, info->block_samples = kGsmPairSamples;
  } else {
    return WaveError::kUnsupported;
  }
  return WaveError::kOk;
}

WaveError parse_wave(ByteSource& source, SoundInfo* info) {
  WaveChunks chunks;
  if (const WaveError e = read_wave_chunks(source, &chunks); e != WaveError::kOk) return e;
  info->container = SoundContainer::kWave;
  info->data_offset = chunks.data_offset;
  info->data_bytes = chunks.data_bytes;
  info->has_vlog = chunks.has_vlog;
  info->vlog = chunks.vlog;
  return parse_format(chunks.format, info);
}

// Returns null for a coding that can be read but not decoded; the methods that decode test
// decoder_ for this.
std::unique_ptr<Decoder> decoder_for(const SoundInfo& info) {
  switch (info.coding) {
    case SampleCoding::kPcm16Le:
      return make_decoder(Format::kPcm16);
    case SampleCoding::kPcm16Be:
      return std::make_unique<Pcm16BeDecoder>();
    case SampleCoding::kAlaw:
      return make_decoder(Format::kAlaw);
    case SampleCoding::kAlawStd:
      return std::make_unique<StandardAlawDecoder>();
    case SampleCoding::kUlaw:
      return make_decoder(Format::kUlaw);
    case SampleCoding::kMsAdpcm:
      return std::make_unique<MsAdpcmDecoder>(info.block_bytes);
    case SampleCoding::kGsm610:
      return std::make_unique<Gsm610Decoder>();
    case SampleCoding::kG721:
      break;
  }
  return nullptr;
}

}  // namespace

WaveError SoundReader::open_file(const std::string& path, std::unique_ptr<SoundReader>* out) {
  std::unique_ptr<ByteSource> source;
  if (const WaveError e = open_file_source(path, &source); e != WaveError::kOk) return e;
  return open(std::move(source), out);
}

WaveError SoundReader::open_bytes(std::span<const std::uint8_t> bytes,
                                  std::unique_ptr<SoundReader>* out) {
  return open(make_span_source(bytes), out);
}

WaveError SoundReader::open(std::unique_ptr<ByteSource> source, std::unique_ptr<SoundReader>* out) {
  std::uint8_t head[24];
  // The full 24 bytes are required before the container is known, so a shorter file of either kind
  // is kNotSound.
  if (source->read_at(0, head) != sizeof head) return WaveError::kNotSound;
  SoundInfo info;
  // Anything without the Sun signature is tried as a wave file, which read_wave_chunks accepts or
  // refuses.
  const WaveError e = std::memcmp(head, ".snd", 4) == 0 ? parse_sun(*source, head, &info)
                                                        : parse_wave(*source, &info);
  if (e != WaveError::kOk) return e;
  *out = std::make_unique<SoundReader>(Key(), std::move(source), info);
  return WaveError::kOk;
}

SoundReader::SoundReader(Key, std::unique_ptr<ByteSource> source, const SoundInfo& info)
    : source_(std::move(source)), info_(info), decoder_(decoder_for(info)) {}

SoundReader::~SoundReader() = default;

std::uint64_t SoundReader::sample_count() const {
  // Dividing first drops a partial last block: 1100 bytes in blocks of 256 bytes and 500 samples
  // make 4 blocks, 2000 samples.
  return info_.data_bytes / info_.block_bytes * info_.block_samples;
}

std::size_t SoundReader::read_data(std::span<std::uint8_t> out) {
  // Samples decoded but not yet delivered are dropped; the raw read starts after the blocks they
  // came from.
  decoded_.clear();
  decoded_next_ = 0;
  const std::size_t n = std::min<std::uint64_t>(out.size(), info_.data_bytes - position_);
  const std::size_t got = source_->read_at(info_.data_offset + position_, out.first(n));
  position_ += got;
  return got;
}

bool SoundReader::decode_next_block() {
  // The end of the last whole block; a partial block after it is never decoded, though read_data
  // still returns its bytes.
  const std::uint64_t whole = info_.data_bytes - info_.data_bytes % info_.block_bytes;
  if (position_ >= whole) return false;
  // With 256-byte blocks this is 16 at a time; a block larger than kReadBytes is still read whole,
  // one at a time.
  const std::size_t blocks = std::max<std::size_t>(1, kReadBytes / info_.block_bytes);
  const std::size_t bytes = std::min<std::uint64_t>(blocks * info_.block_bytes, whole - position_);
  block_.resize(bytes);
  // On a short read position_ stays where it was and nothing is decoded.
  if (source_->read_at(info_.data_offset + position_, block_) != bytes) return false;
  position_ += bytes;
  // Room for the most these blocks can give, then cut to what the decoder really wrote, so that
  // read_samples never hands out filler.
  decoded_.resize(bytes / info_.block_bytes * info_.block_samples);
  decoded_.resize(decoder_->decode(block_, decoded_));
  decoded_next_ = 0;
  return !decoded_.empty();
}

// Running out of data is not an error: the result is kOk with *got smaller than out.
WaveError SoundReader::read_samples(std::span<std::int16_t> out, std::size_t* got) {
  *got = 0;
  if (!decoder_) return WaveError::kUnsupported;
  while (*got < out.size()) {
    // Refills only once every decoded sample has been delivered, because decode_next_block
    // overwrites the buffer.
    if (decoded_next_ == decoded_.size() && !decode_next_block()) break;
    const std::size_t n = std::min(out.size() - *got, decoded_.size() - decoded_next_);
    std::copy_n(decoded_.begin() + static_cast<std::ptrdiff_t>(decoded_next_), n,
                out.begin() + static_cast<std::ptrdiff_t>(*got));
    decoded_next_ += n;
    *got += n;
  }
  return WaveError::kOk;
}

WaveError SoundReader::seek_sample(std::uint64_t sample) {
  sample = std::min(sample, sample_count());
  // Decoding can start only at a block boundary. Sample 1234 with blocks of 256 bytes and 500
  // samples lies in block 2, so position_ becomes 512 and the 234 samples before it are skipped
  // below.
  position_ = sample / info_.block_samples * info_.block_bytes;
  decoded_.clear();
  decoded_next_ = 0;
  // Without a decoder the position has still moved, for read_data to go on from.
  if (!decoder_) return WaveError::kUnsupported;
  // Drops the history of the old place before anything is decoded at the new one.
  decoder_->reset();
  const std::size_t skip = sample % info_.block_samples;
  // Seeking to the very end leaves skip at 0, as sample_count() is a multiple of the block, so
  // nothing is read there.
  if (skip != 0) {
    if (!decode_next_block()) return WaveError::kIo;
    decoded_next_ = skip;
  }
  return WaveError::kOk;
}

SoundReader::DecodeMark SoundReader::mark() const {
  DecodeMark m;
  // This is the end of what has been decoded, matching the decoder's state; samples still waiting
  // in decoded_ lie before the mark.
  m.position = position_;
  m.sample = info_.block_bytes == 0 ? 0 : position_ / info_.block_bytes * info_.block_samples;
  if (decoder_) m.state = decoder_->save_state();
  return m;
}

WaveError SoundReader::restore(const DecodeMark& mark) {
  // restore_state comes last because it changes the decoder: a mark refused for its position
  // leaves everything as it was.
  if (!decoder_ || info_.block_bytes == 0 || mark.position % info_.block_bytes != 0 ||
      mark.position > info_.data_bytes || !decoder_->restore_state(mark.state)) {
    return WaveError::kUnsupported;
  }
  position_ = mark.position;
  decoded_.clear();
  decoded_next_ = 0;
  return WaveError::kOk;
}

}  // namespace kelvane::codec
