// Each shared library is loaded as a program would load it, and every
// function its public header declares must be found in it: a declaration
// without an export would only show when a caller fails to link or load.

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The names of the functions a C header declares: comments and preprocessor
// lines are dropped, then every statement of the form `type name(params)` at
// file level is a declaration (typedefs and struct bodies are not).
std::vector<std::string> DeclaredFunctions(const std::string& header) {
  std::ifstream in(header);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
  text = std::regex_replace(text, std::regex(R"((^|\n)[ \t]*#[^\n]*)"), "\n");
  text = std::regex_replace(text, std::regex(R"(extern "C" \{)"), " ");

  static const std::regex kDeclaration(R"(^[\w\s*]+?\b(\w+)\s*\(([^;]*)\)$)");
  static const std::regex kNotAFunction(R"(^(typedef|struct|enum|union)\b)");
  std::vector<std::string> names;
  std::istringstream statements(text);
  for (std::string statement; std::getline(statements, statement, ';');) {
    statement = std::regex_replace(statement, std::regex(R"(\s+)"), " ");
    if (const auto brace = statement.rfind('}'); brace != std::string::npos) {
      statement.erase(0, brace + 1);
    }
    statement = std::regex_replace(statement, std::regex(R"(^ | $)"), "");
    std::smatch match;
    if (std::regex_search(statement, kNotAFunction)) continue;
    if (std::regex_match(statement, match, kDeclaration)) names.push_back(match[1]);
  }
  return names;
}

struct Library {
  const char* name;
  const char* file;
  const char* header;
  std::size_t declared;  // guards the header reading itself
};

class LibraryExports : public ::testing::TestWithParam<Library> {};

TEST_P(LibraryExports, EveryDeclaredFunctionIsExported) {
  const Library& lib = GetParam();
  const std::vector<std::string> names =
      DeclaredFunctions(std::string(KELVANE_SOURCE_DIR) + "/" + lib.header);
  ASSERT_EQ(names.size(), lib.declared) << lib.header;

  void* handle = dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const std::string& name : names) {
    EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << lib.name << " does not export " << name;
  }
  dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(
    SharedLibraries, LibraryExports,
    ::testing::Values(Library{"tavolink", KELVANE_TAVOLINK_SO, "devlib/include/tavolink.h", 116},
                      Library{"mendro", KELVANE_MENDRO_SO, "msgsrv/include/mendro.h", 13},
                      Library{"dalvero", KELVANE_DALVERO_SO, "wavelib/include/dalvero.h", 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
