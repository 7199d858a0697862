/*
 * Builds the login and message pages the same way: load the template, fill its placeholders, then
 * move the finished text out, while a helper composes markup that fits BuildMessagePage's
 * `message`.
 */
#include "web/pages.h"

#include "core/config/message_texts.h"
#include "web/page_template.h"
#include "web/template_filler.h"

namespace kelvane::web {

using core::TextId;

std::string BuildIndexPage(const core::MessageTexts& texts) {
  TemplateFiller page(TemplateText(PageTemplate::Index));
  page.FillCommon(texts)
      .Fill("INPUT_NAME_AND_PASS", texts[TextId::WebInputNameAndPass])
      .Fill("USERNAME", texts[TextId::WebUserName])
      .Fill("PASSWORD", texts[TextId::WebPassword])
      .Fill("LOGON", texts[TextId::WebLogOn]);
  return std::move(page).Take();
}

std::string BuildMessagePage(const core::MessageTexts& texts, std::string_view message) {
  TemplateFiller page(TemplateText(PageTemplate::ShowMessage));
  page.FillCommon(texts).Fill("MESSAGE", message);
  return std::move(page).Take();
}

std::string MessageWithLoginLink(std::string_view text, std::string_view link_text,
                                 bool line_break) {
  std::string message(text);
  // The two openings differ just in the break; the leading blank keeps the link apart from `text`
  // in both.
  message += line_break ? " <br /><a href=\"Index.html\">" : " <a href=\"Index.html\">";
  message += link_text;
  message += "</a>";
  return message;
}

}  // namespace kelvane::web
