/*
 * Checks which language name comes out of LC_ALL, LC_MESSAGES and LANG, and that the two names
 * used here have an .ini file in the source tree. Each table row runs as one test: the fixture
 * saves the process environment, the body sets the three variables and the destructor restores
 * them. The rows pin the precedence LC_ALL, LC_MESSAGES, LANG, with an empty value counting as
 * unset, and Chinese chosen only for a value that begins with zh.
 */
#include "core/config/locale_language.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kelvane::core {
namespace {

struct LocaleCase {
  const char* name;
  const char* lc_all;  // nullptr: unset
  const char* lc_messages;
  const char* lang;
  std::string_view language;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.name;
}

// Sets the three variables for one case and puts back what was there.
class LocaleLanguageTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

  LocaleLanguageTest() {
    for (std::size_t i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      // Copied at once, because a later setenv or unsetenv may invalidate the pointer that getenv
      // returned.
      if (value != nullptr) saved_[i] = value;
    }
  }
  ~LocaleLanguageTest() override {
    for (std::size_t i = 0; i < 3; ++i)
      Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, value, 1);
  }

  // No value means the variable was unset, so the destructor removes it again instead of leaving
  // an empty one.
  std::optional<std::string> saved_[3];
};

TEST_P(LocaleLanguageTest, PicksTheLanguageFile) {
  const LocaleCase& c = GetParam();
  Set("LC_ALL", c.lc_all);
  Set("LC_MESSAGES", c.lc_messages);
  Set("LANG", c.lang);
  EXPECT_EQ(LocaleLanguage(), c.language);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LocaleLanguageTest,
    ::testing::Values(
        LocaleCase{"nothing set", nullptr, nullptr, nullptr, kEnglishLanguage},
        LocaleCase{"lang chinese", nullptr, nullptr, "zh_CN.UTF-8", kChineseLanguage},
        LocaleCase{"lang bare zh", nullptr, nullptr, "zh", kChineseLanguage},
        LocaleCase{"lang taiwan", nullptr, nullptr, "zh_TW.Big5", kChineseLanguage},
        LocaleCase{"lang english", nullptr, nullptr, "en_US.UTF-8", kEnglishLanguage},
        LocaleCase{"lang c", nullptr, nullptr, "C.UTF-8", kEnglishLanguage},
        LocaleCase{"lang german", nullptr, nullptr, "de_DE.UTF-8", kEnglishLanguage},
        LocaleCase{"messages over lang", nullptr, "zh_CN.UTF-8", "en_US.UTF-8", kChineseLanguage},
        LocaleCase{"messages english over lang", nullptr, "en_GB", "zh_CN", kEnglishLanguage},
        LocaleCase{"all over both", "C", "zh_CN", "zh_CN", kEnglishLanguage},
        LocaleCase{"all chinese", "zh_SG.UTF-8", "en_US", "en_US", kChineseLanguage},
        LocaleCase{"empty all is unset", "", "zh_CN", "en_US", kChineseLanguage},
        LocaleCase{"empty all and messages", "", "", "zh_HK", kChineseLanguage},
        LocaleCase{"only empty values", "", "", "", kEnglishLanguage},
        LocaleCase{"zh only as a prefix", nullptr, nullptr, "en_ZH", kEnglishLanguage}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "lang bare zh"
      // becomes lang_bare_zh. Names must also stay unique after the replacement.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(LocaleLanguage, NamesShippedLanguageFiles) {
  const std::filesystem::path lang =
      std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";
  for (std::string_view name : {kChineseLanguage, kEnglishLanguage})
    EXPECT_TRUE(std::filesystem::exists(lang / (std::string(name) + ".ini"))) << name;
}

}  // namespace
}  // namespace kelvane::core
