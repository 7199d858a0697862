#pragma once

namespace kelvane::web {

class RequestDispatcher;
struct WebRecordsContext;

// Registers the actions of a result's records: "/play", "/delete" and "/viewgrade".
void RegisterRecordFileHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher);

}  // namespace kelvane::web
