#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/gsm610.h"
#include "codec/ms_adpcm.h"
#include "wave_header.h"

namespace kelvane::dalvero {

namespace {

bool is_wave_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav";
}

std::optional<std::vector<std::byte>> read_bytes(std::istream& in, std::uint64_t offset,
                                                 std::uint64_t size) {
  std::vector<std::byte> bytes(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

std::vector<std::byte> to_bytes(std::span<const std::int16_t> samples) {
  std::vector<std::byte> pcm(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    pcm[2 * i] = static_cast<std::byte>(v & 0xff);
    pcm[2 * i + 1] = static_cast<std::byte>(v >> 8);
  }
  return pcm;
}

// The system's codec for a wave tag; empty for codings it cannot play.
// Microsoft ADPCM and GSM are taken in the mono block layouts that the
// recorder writes.
std::optional<codec::Format> codec_for(const WaveFormat& f) {
  switch (f.tag) {
    case kTagAlaw:
      return codec::Format::kAlaw;
    case kTagUlaw:
      return codec::Format::kUlaw;
    case kTagMsAdpcm:
      if (f.channels == 1 && f.block_align == codec::kMsAdpcmBlockBytes) {
        return codec::Format::kMsAdpcm;
      }
      return std::nullopt;
    case kTagGsm610:
      if (f.channels == 1 && f.block_align == codec::kGsmPairBytes) {
        return codec::Format::kGsm610;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Turns coded audio into frames for the device; empty for codings it cannot play.
std::optional<Sound> to_pcm(const WaveFormat& f, std::vector<std::byte> audio) {
  if (f.channels == 0 || f.sample_rate == 0) return std::nullopt;
  Sound sound;
  sound.format.sample_rate = f.sample_rate;
  sound.format.channels = f.channels;
  if (f.tag == kTagPcm) {
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return std::nullopt;
    sound.format.bits_per_sample = f.bits_per_sample;
    sound.pcm = std::move(audio);
  } else {
    const auto format = codec_for(f);
    if (!format) return std::nullopt;
    auto decoder = codec::make_decoder(*format);
    if (!decoder) return std::nullopt;
    const codec::BlockSize block = codec::block_size(*format);
    std::vector<std::int16_t> samples(audio.size() / block.bytes * block.samples);
    const std::span codes(reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    samples.resize(decoder->decode(codes, samples));
    sound.format.bits_per_sample = 16;
    sound.pcm = to_bytes(samples);
  }
  sound.pcm.resize(sound.pcm.size() / sound.format.bytes_per_frame() *
                   sound.format.bytes_per_frame());
  return sound;
}

}  // namespace

std::optional<Sound> load_sound(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  if (is_wave_name(path)) {
    auto layout = read_wave_layout(in);
    if (!layout) return std::nullopt;
    auto audio = read_bytes(in, layout->data_offset, layout->data_size);
    if (!audio) return std::nullopt;
    return to_pcm(layout->format, std::move(*audio));
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  auto audio = read_bytes(in, 0, size);
  if (!audio) return std::nullopt;
  const WaveFormat raw_alaw{kTagAlaw, 1, 8000, 8000, 1, 8};
  return to_pcm(raw_alaw, std::move(*audio));
}

}  // namespace kelvane::dalvero
