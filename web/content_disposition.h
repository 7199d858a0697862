#pragma once

#include <string>
#include <string_view>

namespace kelvane::web {

// The Content-Disposition value that saves a recording under the last
// element of its stored path (after the last '\', '/' or ':'):
// `attachment; filename="<name>"; filename*=UTF-8''<name percent-encoded>`.
// Control characters become '_' in both; the quoted name also has '"', '\'
// and every byte outside printable ASCII as '_', so no value can end the
// quotes, split the header or add one.
std::string AttachmentDisposition(std::string_view stored_path);

}  // namespace kelvane::web
