#pragma once

#include <string>
#include <string_view>

namespace kelvane::core {
struct AMyUserRights;
class CoreState;
}  // namespace kelvane::core

namespace kelvane::web {

struct WebRecordsContext;
struct WebSearchState;
struct WebSession;

// The text of an empty result.
enum class EmptyResultText {
  kResultIsEmpty,
  kWithoutSearchRight,  // the first page after a search by a user without search rights
};

// A result page: reads page `page` of the stored search (LoadResultRows)
// under WebDbLock, renders it for `session` with `rights`, and makes `page`
// the current page of `search`, which the caller stores back in the session.
std::string RenderResultPage(const WebRecordsContext& context, const WebSession& session,
                             const core::AMyUserRights& rights, WebSearchState& search, int page,
                             EmptyResultText empty_text = EmptyResultText::kResultIsEmpty);

// The result page of the rows that `search` holds for its current page, with
// its record and page counts; reads nothing from the database. The columns
// follow the monitor list of `state`, the texts its language.
std::string RenderResultRows(const core::CoreState& state, const WebSession& session,
                             const core::AMyUserRights& rights, const WebSearchState& search,
                             EmptyResultText empty_text = EmptyResultText::kResultIsEmpty);

// Whether `rights` allow any search: a channel scope, or, while agent rights
// are in force, a channel or an agent scope.
bool HasSearchRight(const core::AMyUserRights& rights, int agent_rights_mode);

// The name of a record's file as the page's links carry it: what follows the
// last '\', '/' or ':' of `wave_file_path`, without any '#'.
std::string LinkFileName(std::string_view wave_file_path);
// `text` with every byte but letters, digits and "-._~" written as %XX, for
// a value of a link's query.
std::string PercentEncode(std::string_view text);

}  // namespace kelvane::web
