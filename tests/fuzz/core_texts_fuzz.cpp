// Texts from language files and web requests: string-list values, time texts
// and translated templates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config/language_file.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto lines = SplitStringList(text);
  if (SplitStringList(JoinStringList(lines)) != lines) std::abort();

  const int seconds = TimeStrToSeconds(text);
  if (seconds < 0 || seconds >= 86400) std::abort();
  (void)IsAllDigits(text);

  (void)FormatText(text, {text, std::int64_t{-9223372036854775807LL - 1}});
  return 0;
}
