#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kelvane::web {

// A file of web/templates or web/static built into the library.
struct EmbeddedFile {
  std::string_view name;  // the file name, as in the folder
  std::span<const unsigned char> bytes;
};

// The generated tables.
extern const EmbeddedFile kTemplateFiles[];
extern const std::size_t kTemplateFilesCount;
extern const EmbeddedFile kStaticFiles[];
extern const std::size_t kStaticFilesCount;

}  // namespace kelvane::web
