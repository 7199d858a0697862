/*
 * Turns a record code into a codec, a codec into its block size, and a codec into a fresh encoder
 * or decoder. The three switches over the enum have to agree: the sizes given here are the units
 * in which the objects built below consume and produce data.
 */
#include "codec/format.h"

#include "codec/codec.h"
#include "codec/gsm610.h"
#include "codec/ms_adpcm.h"
#include "codec/oki_adpcm.h"
#include "simple_codecs.h"

namespace kelvane::codec {

bool format_from_code(int record_code, Format* format) {
  // The mask drops the flags, so 0x2001 gives A-law just as 1 does. An unknown code leaves
  // `*format` untouched.
  switch (record_code & 0xFFF) {
    case 0:
      *format = Format::kPcm16;
      return true;
    case 1:
      *format = Format::kAlaw;
      return true;
    case 2:
      *format = Format::kUlaw;
      return true;
    case 3:
      *format = Format::kOkiAdpcm;
      return true;
    case 6:
      *format = Format::kMsAdpcm;
      return true;
    case 7:
      *format = Format::kGsm610;
      return true;
    default:
      return false;
  }
}

BlockSize block_size(Format format) {
  switch (format) {
    case Format::kPcm16:
      return {1, 2};
    case Format::kAlaw:
    case Format::kUlaw:
      return {1, 1};
    case Format::kOkiAdpcm:
      return {2, 1};
    case Format::kMsAdpcm:
      // The two constants fit the decoder's formula: (256 - 7) * 2 + 2 = 500.
      return {kMsAdpcmBlockSamples, kMsAdpcmBlockBytes};
    case Format::kGsm610:
      return {kGsmPairSamples, kGsmPairBytes};
  }
  // Reached for a value outside the enum; neither size is zero, whereas the factories below return
  // nullptr for such a value.
  return {1, 1};
}

std::unique_ptr<Encoder> make_encoder(Format format) {
  switch (format) {
    case Format::kPcm16:
      return detail::make_pcm16_encoder();
    case Format::kAlaw:
    case Format::kUlaw:
      return detail::make_g711_encoder(format);
    case Format::kOkiAdpcm:
      return std::make_unique<OkiEncoder>();
    case Format::kMsAdpcm:
      return std::make_unique<MsAdpcmEncoder>();
    case Format::kGsm610:
      return std::make_unique<Gsm610Encoder>();
  }
  return nullptr;
}

std::unique_ptr<Decoder> make_decoder(Format format) {
  switch (format) {
    case Format::kPcm16:
      return detail::make_pcm16_decoder();
    case Format::kAlaw:
    case Format::kUlaw:
      return detail::make_g711_decoder(format);
    case Format::kOkiAdpcm:
      return std::make_unique<OkiDecoder>();
    case Format::kMsAdpcm:
      return std::make_unique<MsAdpcmDecoder>();
    case Format::kGsm610:
      return std::make_unique<Gsm610Decoder>();
  }
  return nullptr;
}

}  // namespace kelvane::codec
