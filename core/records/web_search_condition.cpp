#include "core/records/web_search_condition.h"

#include "core/accounts/user_rights.h"

namespace kelvane::core::records {

TSearchCondition RightsCondition(const AMyUserRights&, int) {
  return {};
}

}  // namespace kelvane::core::records
