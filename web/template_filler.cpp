/*
 * Builds HTML pages by replacing placeholders in a private copy of a template, with the wording
 * taken from the language texts. Fill does each replacement; FillCommon and FillHeader are series
 * of Fill calls, the latter choosing the navigation links by page kind and session rights. All
 * three return the filler itself, so calls can be chained before the page is read.
 */
#include "web/template_filler.h"

#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/version.h"
#include "web/html_escape.h"

namespace kelvane::web {

namespace {

using core::TextId;

// A header link: two non-breaking spaces, then the link.
std::string HeaderLink(std::string_view target, std::string_view caption) {
  // Neither argument is escaped, so both must be ready for HTML.
  std::string link = "&nbsp;&nbsp;<a href=\"";
  link += target;
  link += "\">";
  link += caption;
  link += "</a>";
  return link;
}

}  // namespace

TemplateFiller::TemplateFiller(std::string_view page_template) : page_(page_template) {}

TemplateFiller& TemplateFiller::Fill(std::string_view name, std::string_view value) {
  std::string placeholder = "{%";
  placeholder += name;
  placeholder += "%}";
  // The search starts at the top of the page each time, so a second call with the same name fills
  // the next occurrence.
  const std::size_t at = page_.find(placeholder);
  if (at != std::string::npos) page_.replace(at, placeholder.size(), value);
  return *this;
}

TemplateFiller& TemplateFiller::FillCommon(const core::MessageTexts& texts) {
  Fill("CHARSET", texts[TextId::WebCharset]);
  Fill("TITLE", texts[TextId::WebTitle]);
  Fill("LOGOPIC", texts[TextId::WebLogoPicture]);
  Fill("LEFTBOTTOMCONTENT",
       core::FormatText(texts[TextId::WebLeftBottomContent], {std::string(core::kProgramVersion)}));
  Fill("COPYRIGHT", texts[TextId::WebCopyright]);
  Fill("WEBSITE", texts[TextId::WebCompanyWebSite]);
  Fill("WEBSITENAME", texts[TextId::WebCompanyWebSiteName]);
  return Fill("BOTTOMBGCOLOR", texts[TextId::WebBottomBGColor]);
}

TemplateFiller& TemplateFiller::FillHeader(const core::MessageTexts& texts,
                                           const WebSession& session, HeaderLinks links) {
  Fill("HELLO", texts[TextId::WebHello]);
  Fill("USERNAME", HtmlEscape(session.user_name));
  // For ChangePass this placeholder is left in the page, not blanked.
  if (links != HeaderLinks::ChangePass) Fill("CHANGE_PASSWORD", texts[TextId::WebModifyPassword]);
  Fill("LOGOUT", texts[TextId::WebLogOut]);

  const bool search = session.rights.search_scope;
  // Filling with an empty string still removes the placeholder, so a user without the right sees
  // no leftover "{%...%}".
  Fill("CHANSTATE_LABEL", session.rights.view_right
                              ? HeaderLink("ChannelsState.html", texts[TextId::WebChannelsState])
                              : std::string());
  const std::string search_link = search ? HeaderLink("Search.html", texts[TextId::WebSearch]) : "";
  const std::string statistic_link = HeaderLink("Statistic.html", texts[TextId::WebStatistic]);
  switch (links) {
    case HeaderLinks::Search:
      Fill("STATISTIC_LABEL", statistic_link);
      break;
    case HeaderLinks::ResultList:
      Fill("SEARCH_LINK_LABEL", search_link);
      // Both links need search_scope here: without it a result list shows neither, while the
      // Search case adds statistics regardless.
      Fill("STATISTIC_LABEL", search ? statistic_link : std::string());
      break;
    case HeaderLinks::StatisticsForm:
    case HeaderLinks::ChangePass:
      Fill("SEARCH_LINK_LABEL", search_link);
      break;
  }
  return *this;
}

}  // namespace kelvane::web
