#pragma once

#include <string>
#include <string_view>

#include "core/model/channel_table.h"

namespace kelvane::core {

// Adds a key to the key-control buffer: a key more than 3 seconds after the
// last one starts a new sequence.
void PushControlKey(ADTMFStartInfo& keys, std::string_view key, DateTime now);

// Cuts the buffer back to the part that may still begin `key` (only once the
// buffer is at least as long as the key): for a key of 2 characters its last
// character when that begins the key; for 3 characters its last 2 or last 1
// that begin the key; else, and for other lengths, nothing.
void CutBackToKey(std::string& buffer, std::string_view key);

// The start key's rule: a buffer at least as long as the key is cut back by
// the rule above for a key of 2 characters and emptied for other lengths.
void CutBackToStartKey(std::string& buffer, std::string_view key);

// Whether a start key holding "X" (any key, as many as its length) is
// complete in the buffer.
bool WildcardKeyComplete(std::string_view buffer, std::string_view start_key,
                         std::string_view stop_key);

}  // namespace kelvane::core
