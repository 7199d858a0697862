#pragma once

#include <string>

namespace kelvane::core {
struct AMyUserRights;
}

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

}  // namespace kelvane::web
