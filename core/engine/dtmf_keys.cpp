/*
 * Keeps the short buffer of control keys and decides which of its last keys may still begin a
 * sequence. PushControlKey adds a key first; the caller then compares the buffer and, without a
 * match, cuts it back.
 */
#include "core/engine/dtmf_keys.h"

#include "core/config/time_span.h"

namespace kelvane::core {
namespace {

// Keys of one control sequence follow each other within this.
constexpr long long kKeySequenceSeconds = 3;

}  // namespace

void PushControlKey(ADTMFStartInfo& keys, std::string_view key, DateTime now) {
  if (SecondsSince(keys.LastKeyTime, now) > kKeySequenceSeconds)
    keys.KeyBuffer = std::string(key);
  else
    keys.KeyBuffer += key;
  keys.LastKeyTime = now;
}

void CutBackToKey(std::string& buffer, std::string_view key) {
  if (buffer.size() < key.size()) return;
  // This views the buffer itself, so the kept end is copied into a new string before the
  // assignment replaces it.
  const std::string_view b(buffer);
  if (key.size() == 2) {
    buffer = b.back() == key[0] ? std::string(1, b.back()) : std::string();
  } else if (key.size() == 3) {
    // The longer end is tried first: for key "*12", "7*1" leaves "*1" and "12*" leaves "*".
    if (b.substr(b.size() - 2) == key.substr(0, 2))
      buffer = std::string(b.substr(b.size() - 2));
    else if (b.back() == key[0])
      buffer = std::string(1, b.back());
    else
      buffer.clear();
  } else {
    buffer.clear();
  }
}

void CutBackToStartKey(std::string& buffer, std::string_view key) {
  if (buffer.size() < key.size()) return;
  if (key.size() == 2)
    CutBackToKey(buffer, key);
  else
    buffer.clear();
}

bool WildcardKeyComplete(std::string_view buffer, std::string_view start_key,
                         std::string_view stop_key) {
  // A lone "X" would take any key, so the stop key is excepted here.
  if (start_key == "X" && buffer == stop_key) return false;
  return buffer.size() >= start_key.size();
}

}  // namespace kelvane::core
