#pragma once

#include <string_view>

namespace kelvane::web {

// The page templates, built into the library from web/templates/. Each full
// page declares {%CHARSET%}, links print.css, shows logo.gif and ends with the
// footer bar; the placeholders are named in each template file.
enum class PageTemplate {
  Index,          // login page
  ShowMessage,    // one-message page: {%MESSAGE%}
  Search,         // search form
  List1,          // result page head with column headers
  List2,          // tail of an empty result page
  RecordToAdd,    // one result row
  FenyeToAdd,     // one paging link
  ListMid,        // between rows and paging links
  ListTail,       // tail of a result page
  ChangePass,     // change-of-password form
  Statistic,      // statistics form
  StaResultHead,  // statistics result head
  StaResultTail,  // statistics result tail
  DevStateList1,  // live channel page
  GradeDetail,    // grading detail page
};

// The template's text (UTF-8); the same for the whole run.
std::string_view TemplateText(PageTemplate page);

}  // namespace kelvane::web
