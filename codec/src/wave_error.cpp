/*
 * Turns a WaveError into a short English text; the views point at string literals, so they stay
 * valid for the life of the program.
 */
#include "codec/wave_error.h"

namespace kelvane::codec {

std::string_view describe(WaveError error) {
  switch (error) {
    case WaveError::kOk:
      return "ok";
    case WaveError::kBadFormat:
      return "record format not supported for this file";
    case WaveError::kExists:
      return "file exists";
    case WaveError::kCannotOpen:
      return "file cannot be opened";
    case WaveError::kIo:
      return "read or write failed";
    case WaveError::kTooLarge:
      return "wave file would exceed 4 GB";
    case WaveError::kClosed:
      return "file already closed";
    case WaveError::kNotSound:
      return "not a wave or Sun audio file";
    case WaveError::kMalformed:
      return "sound file header is damaged";
    case WaveError::kUnsupported:
      return "sound file layout not supported";
  }
  // Reached by a value that has no case above. With no default label in the switch, compilers can
  // warn about an enumerator left out.
  return "unknown error";
}

}  // namespace kelvane::codec
