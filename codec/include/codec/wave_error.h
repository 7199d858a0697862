#pragma once

#include <string_view>

namespace kelvane::codec {

// Results of the sound-file writer and reader.
enum class WaveError {
  kOk = 0,
  kBadFormat,    // the record code names no codec that this container can hold
  kExists,       // the file exists and replacing it was not asked for
  kCannotOpen,   // the file cannot be created or opened (errno tells why)
  kIo,           // a read or write failed or fell short
  kTooLarge,     // the data would pass the 4 GB limit of a wave file
  kClosed,       // the writer is already closed
  kNotSound,     // neither a wave nor a Sun audio file
  kMalformed,    // a header or chunk is cut short or inconsistent
  kUnsupported,  // a well-formed file in a layout we do not read (stereo, other codecs)
};

// A short English text for logs.
std::string_view describe(WaveError error);

}  // namespace kelvane::codec
