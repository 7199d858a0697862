// Texts from language files and web requests: the input as a language file
// read by TLanguageFile into the core's texts (its [common] and [menus]
// lines, the sections of a few forms, the string-list values), and as text
// for string-list values, time texts and translated templates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/config/language_file.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane::core;

// A value of a language file is a string list or a template.
void CheckValue(std::string_view value) {
  const auto lines = SplitStringList(value);
  if (SplitStringList(JoinStringList(lines)) != lines) std::abort();
  (void)FormatText(value, {value, std::int64_t{-9223372036854775807LL - 1}});
}

// The core's state of four channels, whose display names the language
// gives.
CoreState& LanguageState() {
  static kelvane::platform::ManualClock clock;
  static kelvane::platform::SecretBox secrets("/nonexistent/kelvane-fuzz/secret.key");
  static CoreState state("/nonexistent/kelvane-fuzz", secrets, clock);
  static const bool ready = [] {
    state.ChannelTable.ChannelCount = 4;
    return true;
  }();
  (void)ready;
  return state;
}

void ReadAsLanguageFile(const std::uint8_t* data, std::size_t size) {
  static const fs::path scratch = kelvane::fuzz::ScratchFolder("kelvane-lang-fuzz");
  const fs::path file = scratch / "Fuzz.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TLanguageFile language;
  if (!language.SetFileName(file)) {
    fs::remove(file);
    return;
  }
  for (const auto* lines : {&language.CommonLines(), &language.MenusLines()})
    for (const auto& [key, value] : *lines)
      CheckValue(value);
  for (const char* form : {"TMainForm", "TSearchRecFrame", "TSysSettingsForm"})
    for (const FormLine& line : language.FormSection(form))
      CheckValue(line.value);
  LanguageState().LoadLanguage(language);
  fs::remove(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckValue(text);
  const int seconds = TimeStrToSeconds(text);
  if (seconds < 0 || seconds >= 86400) std::abort();
  (void)IsAllDigits(text);
  ReadAsLanguageFile(data, size);
  return 0;
}
