// Sorvic's web server with its login and record pages on a home folder of
// its own, reached over real HTTP on 127.0.0.1, for the result page tests.
#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "core/accounts/user_row.h"
#include "web/session_table.h"
#include "web/web_records.h"
#include "web_test_server.h"

namespace kelvane::web::result_test {

using web_test::Browser;
using web_test::FormEncode;
using web_test::kTestIterations;

class ResultWebTest : public web_test::WebServerTest {
 protected:
  ResultWebTest()
      : WebServerTest("kelvane-web-results"),
        records_(state_, call_log_, web_db_lock_, clock_, login_.Sessions(), dispatcher_) {
    StartServer();
  }

  ~ResultWebTest() override { StopServer(); }

  // An account that may search every channel (or none) and play, download
  // and delete.
  void AddUser(const std::string& name, const std::string& search_right = "all") {
    core::UserRow row;
    row.UserName = name;
    row.ViewRight = "yes";
    row.SearchRight = search_right;
    row.PlayRight = "yes";
    row.DelRight = "yes";
    SaveUser(row, "pw");
  }

  std::size_t SlotOf(const std::string& name) {
    for (std::size_t i = 0; i < kWebSessionSlots; ++i) {
      if (sessions_.Slot(i).Rights.UserName == name) return i;
    }
    ADD_FAILURE() << "no slot for " << name;
    return 0;
  }

  WebSearchState SearchOf(const std::string& name) { return sessions_.Slot(SlotOf(name)).Search; }
  void SetSearchOf(const std::string& name, const WebSearchState& search) {
    ASSERT_TRUE(sessions_.SetSearch(SlotOf(name), name, search));
  }

  WebRecords records_;
};

}  // namespace kelvane::web::result_test
