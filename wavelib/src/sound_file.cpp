/*
 * Turns a file on disk into PCM that an output stream can take as it is. load_sound picks the way
 * by file name: a wave file supplies its format and the place of its audio, any other file is
 * taken whole under a fixed format. Both ways end in to_pcm, which passes PCM bytes through and
 * decodes other codings to 16-bit samples. A failure at any step travels up as an empty optional.
 */
#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/byte_source.h"
#include "codec/codec.h"
#include "codec/format.h"
#include "codec/gsm610.h"
#include "codec/ms_adpcm.h"
#include "codec/wave_chunks.h"

namespace kelvane::dalvero {

namespace {

bool is_wave_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Only the last extension counts: "a.WAV" matches, "a.wav.bak" does not and is read as raw
  // audio.
  return ext == ".wav";
}

std::optional<std::vector<std::byte>> read_bytes(codec::ByteSource& source, std::uint64_t offset,
                                                 std::uint64_t size) {
  std::vector<std::byte> bytes(size);
  const std::span out(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  // A short read is refused as a whole; otherwise the zeros the vector was created with would be
  // played as its tail.
  if (source.read_at(offset, out) != size) return std::nullopt;
  return bytes;
}

std::vector<std::byte> to_bytes(std::span<const std::int16_t> samples) {
  std::vector<std::byte> pcm(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Stores the low byte first whatever the host's byte order: -2 becomes 0xFFFE and is written
    // as FE FF.
    const auto v = static_cast<std::uint16_t>(samples[i]);
    pcm[2 * i] = static_cast<std::byte>(v & 0xff);
    pcm[2 * i + 1] = static_cast<std::byte>(v >> 8);
  }
  return pcm;
}

// The system's codec for a wave tag; empty for codings it cannot play.
// Microsoft ADPCM and GSM are taken in the mono block layouts that the
// recorder writes.
std::optional<codec::Format> codec_for(const codec::WaveFormat& f) {
  switch (f.tag) {
    case codec::kWaveTagAlaw:
      return codec::Format::kAlaw;
    case codec::kWaveTagUlaw:
      return codec::Format::kUlaw;
    case codec::kWaveTagMsAdpcm:
      if (f.channels == 1 && f.block_align == codec::kMsAdpcmBlockBytes) {
        return codec::Format::kMsAdpcm;
      }
      return std::nullopt;
    case codec::kWaveTagGsm610:
      if (f.channels == 1 && f.block_align == codec::kGsmPairBytes) {
        return codec::Format::kGsm610;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Turns coded audio into frames for the device; empty for codings it cannot play.
std::optional<Sound> to_pcm(const codec::WaveFormat& f, std::vector<std::byte> audio) {
  if (f.channels == 0 || f.sample_rate == 0) return std::nullopt;
  Sound sound;
  sound.format.sample_rate = f.sample_rate;
  sound.format.channels = f.channels;
  if (f.tag == codec::kWaveTagPcm) {
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return std::nullopt;
    sound.format.bits_per_sample = f.bits_per_sample;
    sound.pcm = std::move(audio);
  } else {
    const auto format = codec_for(f);
    if (!format) return std::nullopt;
    auto decoder = codec::make_decoder(*format);
    if (!decoder) return std::nullopt;
    const codec::BlockSize block = codec::block_size(*format);
    // Makes room for whole blocks only, as the integer division drops a last block that was cut
    // off. The count returned by decode then trims the vector to the samples produced.
    std::vector<std::int16_t> samples(audio.size() / block.bytes * block.samples);
    const std::span codes(reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    samples.resize(decoder->decode(codes, samples));
    sound.format.bits_per_sample = 16;
    sound.pcm = to_bytes(samples);
  }
  // Cuts a partial last frame, so that the player, which writes in multiples of a frame, ends on a
  // frame boundary: 1003 bytes of 16-bit stereo become 1000.
  sound.pcm.resize(sound.pcm.size() / sound.format.bytes_per_frame() *
                   sound.format.bytes_per_frame());
  return sound;
}

}  // namespace

std::optional<Sound> load_sound(const std::filesystem::path& path) {
  std::unique_ptr<codec::ByteSource> source;
  if (codec::open_file_source(path.string(), &source) != codec::WaveError::kOk) {
    return std::nullopt;
  }
  if (is_wave_name(path)) {
    codec::WaveChunks chunks;
    if (codec::read_wave_chunks(*source, &chunks) != codec::WaveError::kOk) return std::nullopt;
    auto audio = read_bytes(*source, chunks.data_offset, chunks.data_bytes);
    if (!audio) return std::nullopt;
    return to_pcm(chunks.format, std::move(*audio));
  }
  auto audio = read_bytes(*source, 0, source->size());
  if (!audio) return std::nullopt;
  // Raw files carry no header, so their format is fixed here, and to_pcm then treats them like a
  // mono A-law wave file.
  const codec::WaveFormat raw_alaw{codec::kWaveTagAlaw, 1, 8000, 8000, 1, 8};
  return to_pcm(raw_alaw, std::move(*audio));
}

}  // namespace kelvane::dalvero
