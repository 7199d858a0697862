#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>

#include "g711.h"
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

template <typename Decode>
std::vector<std::byte> expand(const std::vector<std::byte>& codes, Decode decode) {
  std::vector<std::byte> pcm(codes.size() * 2);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(decode(std::to_integer<std::uint8_t>(codes[i])));
    pcm[2 * i] = static_cast<std::byte>(v & 0xff);
    pcm[2 * i + 1] = static_cast<std::byte>(v >> 8);
  }
  return pcm;
}

// Turns coded audio into frames for the device; empty for codings it cannot play.
std::optional<Sound> to_pcm(const WaveFormat& f, std::vector<std::byte> audio) {
  if (f.channels == 0 || f.sample_rate == 0) return std::nullopt;
  Sound sound;
  sound.format.sample_rate = f.sample_rate;
  sound.format.channels = f.channels;
  switch (f.tag) {
    case kTagPcm:
      if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return std::nullopt;
      sound.format.bits_per_sample = f.bits_per_sample;
      sound.pcm = std::move(audio);
      break;
    case kTagAlaw:
      sound.format.bits_per_sample = 16;
      sound.pcm = expand(audio, alaw_decode);
      break;
    case kTagUlaw:
      sound.format.bits_per_sample = 16;
      sound.pcm = expand(audio, ulaw_decode);
      break;
    default:  // Microsoft ADPCM and GSM 06.10 wait for the shared codec library
      return std::nullopt;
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
