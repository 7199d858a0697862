#include "web/page_template.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include "web/embedded_file.h"

namespace kelvane::web {

namespace {

// The file of each template, in the order of PageTemplate.
constexpr std::array<std::string_view, 15> kFileNames = {
    "Index.html",         "ShowMessage.html",    "Search.html",       "list1.html",
    "list2.html",         "record_to_add.html",  "fenye_to_add.html", "list_mid.html",
    "list_tail.html",     "ChangePass.html",     "Statistic.html",    "StaResultHead.html",
    "StaResultTail.html", "devstate_list1.html", "grade_detail.html",
};

}  // namespace

std::string_view TemplateText(PageTemplate page) {
  const std::string_view name = kFileNames.at(static_cast<std::size_t>(page));
  for (std::size_t i = 0; i < kTemplateFilesCount; ++i) {
    const EmbeddedFile& file = kTemplateFiles[i];
    if (file.name == name) {
      return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
    }
  }
  // Every template is listed in web/CMakeLists.txt; a miss is a build mistake.
  throw std::logic_error("page template missing from the build");
}

}  // namespace kelvane::web
