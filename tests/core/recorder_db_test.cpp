// The recorder's line properties from a server database: the line-property
// table of the MariaDB test server, read by the recorder's 5 s tick.
#include <memory>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/recorder/recorder.h"
#include "recorder_rig.h"
#include "test_backends.h"

namespace kelvane::core {
namespace {

// The channel numbers in the table count from one, so the row for Chan 1 names channel 0. Time
// passes here only as calls of SecondTick, each standing for 5 s.
TEST(RecorderLineProTable, ReadTenSecondsAfterTheStartAndEveryTwoMinutes) {
  const auto backend = test::MakeMariaDbBackend();
  ASSERT_TRUE(backend);
  auto direct = backend->Direct();
  *direct << "create table LineProTable (Chan int, LineID varchar(64), AgentID varchar(64), "
             "AgentName varchar(64), Comment varchar(255))";
  *direct << "insert into LineProTable values (1, 'Front', 'A1', 'N1', 'c1')";
  testing::RecorderRig rig;
  rig.state->SystemSettings.update([&backend](Settings& s) {
    s.DBInfo = backend->Settings();
    s.DBLineProEnable = true;
  });
  // The devices must be started first, since channel 0 doesn't exist before and the lookup below
  // reads it unchecked.
  rig.recorder->StartDevices();
  const auto line_name = [&rig] { return rig.state->CopyChannel(0)->LinePro.LineName; };
  rig.recorder->SecondTick();
  EXPECT_EQ(line_name(), "");
  rig.recorder->SecondTick();
  EXPECT_EQ(line_name(), "Front");
  *direct << "update LineProTable set LineID = 'Back'";
  // The first read was on tick 2. Ticks 3 to 25 keep the old name; tick 26, 24 ticks or 120 s
  // after that read, fetches "Back".
  for (int i = 0; i < 23; ++i)
    rig.recorder->SecondTick();
  EXPECT_EQ(line_name(), "Front");
  rig.recorder->SecondTick();
  EXPECT_EQ(line_name(), "Back");
}

}  // namespace
}  // namespace kelvane::core
