/*
 * Runs the parameter, call-control and information calls of an Instance against boxes, checking
 * the result code, the state left in the shared tables and the command that arrives. Boards 0 and
 * 1 are simulated boxes read through next() and commands(); what kSilentBoard is sent is read from
 * `silent`, and its table entries are often set by hand. Channels are numbered across boards, four
 * to a board, so channel 6 is channel 2 of board 1 and channel 8 the first of the silent one.
 * Commands arrive later than the call returns, so a test flushes before it counts them or claims
 * that none came.
 */
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "box_fixture.h"
#include "boxsim/media_wire.h"
#include "control/call_control.h"
#include "control/channel_params.h"
#include "control/device_info.h"
#include "control/hex_decrypt.h"

namespace kelvane::tavolink {
namespace {

using boxsim::wire::PcCommand;
using testing_support::BoxFixture;

// The read helpers return a value, so they use EXPECT: a gtest ASSERT compiles only in a function
// returning void. After a failed read they carry on and return what is in the variable.
class TavoParamsTest : public BoxFixture {
 protected:
  int get_int(int board, int code) {
    // An unlikely start value, so that a read which reports 0 but writes nothing is noticed.
    std::int32_t v = -12345;
    EXPECT_EQ(instance->channel_params().get_board_param(board, code, &v), 0) << code;
    return v;
  }
  std::string get_text(int board, int code) {
    char text[100];
    // The buffer is filled with a visible character, so an empty result can only be a terminator
    // that the read itself wrote.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(instance->channel_params().get_board_param(board, code, text), 0) << code;
    return text;
  }
  // Everything queued for a box before this has reached it once this returns.
  void flush(int b) {
    // Taking the count first keeps an earlier command 18 from being mistaken for this one.
    const std::size_t from = box(b).received_count();
    ASSERT_EQ(instance->box_commands().channel_notify(4 * b), 0);
    ASSERT_TRUE(next(b, 18, from));
  }
  void flush_silent() {
    // Channel 8 is the first of the silent board, whose commands are read from `silent` and not
    // from a simulator box.
    ASSERT_EQ(instance->box_commands().channel_notify(8), 0);
    ASSERT_TRUE(silent.next(18, kWait));
  }

  int channel_int(int channel, int code) {
    std::int32_t v = -12345;
    EXPECT_EQ(instance->channel_params().get_channel_param(channel, code, &v), 0) << code;
    return v;
  }
};

// What each channel-parameter write sends to the box, in the order written.
TEST_F(TavoParamsTest, ChannelParameterWritesSendTheirCommands) {
  // Longer than the 31 characters a line name keeps, so the case shows the cut.
  const std::string long_name(40, 'n');
  const int seven = 7;
  // The first three members are the call; the rest is what the box must receive. The channel is
  // the global one, while box and box_channel are its two parts: 5 becomes box 1, channel 1.
  struct Case {
    int channel;
    int code;
    std::variant<int, std::string> value;
    int box;
    std::uint8_t command;
    int box_channel;
    int param1;
    int param2;
    std::string text;
  };
  // A note acknowledgement is split: its first character becomes param1 and the rest the text, cut
  // to 30 characters. "1260101120000-0001" gives 1 and "260101120000-0001"; "0no" with 40 letters
  // e gives 0 and "no" with 28 of them.
  const Case cases[] = {
      {1, TQ_CHPARAM_NUMBER, seven, 0, 19, 1, 3, 7, ""},
      {1, TQ_CHPARAM_LINENAME, long_name, 0, 19, 1, 1, 7, std::string(31, 'n')},
      {1, TQ_CHPARAM_AGENTNAME, std::string("Ana"), 0, 19, 1, 2, 7, "Ana"},
      {1, TQ_CHPARAM_APPLY, 0, 0, 19, 1, 4, 7, ""},
      {5, TQ_CHPARAM_APPLY, 0, 1, 19, 1, 4, 6, ""},
      {6, TQ_CHPARAM_NOTEACK, std::string("1260101120000-0001"), 1, 45, 2, 1, 0,
       "260101120000-0001"},
      {6, TQ_CHPARAM_NOTEACK, std::string("0no") + std::string(40, 'e'), 1, 45, 2, 0, 0,
       "no" + std::string(28, 'e')},
  };
  std::size_t from[2] = {box(0).received_count(), box(1).received_count()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The call takes an untyped pointer, and the parameter code decides how it is read: the
    // address of an int for numbers, the characters themselves for text. The alternative stored in
    // a case must therefore suit its code.
    const void* value = std::holds_alternative<int>(c.value)
                            ? static_cast<const void*>(&std::get<int>(c.value))
                            : std::get<std::string>(c.value).c_str();
    ASSERT_EQ(instance->channel_params().set_channel_param(c.channel, c.code, value), 0);
    const auto got = next(c.box, c.command, from[c.box]);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->channel, c.box_channel);
    EXPECT_EQ(got->param1, c.param1);
    EXPECT_EQ(got->param2, c.param2);
    EXPECT_EQ(got->text(), c.text);
    // Several cases expect the same command 19 on the same box, so the starting point moves past
    // each one; otherwise the next case would match the previous command.
    from[c.box] = box(c.box).received_count();
  }
  // The table keeps the name as it was sent, already cut to 31 characters.
  EXPECT_EQ(instance->tables().channels[1].line_name.get(), std::string(31, 'n'));
  EXPECT_EQ(instance->tables().channels[1].agent_name.get(), "Ana");
}

TEST_F(TavoParamsTest, BoardParameterWrites) {
  const std::size_t from0 = box(0).received_count();
  const std::size_t from1 = box(1).received_count();
  const int on = 1;
  const int other = 5;
  const int channel5 = 5;
  ASSERT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_WEBENABLE, &on), 0);
  // Only 1 switches the web page on; the 5 is accepted but reaches the box as 0.
  ASSERT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_WEBENABLE, &other), 0);
  // The value names a global channel; the board argument is not used.
  ASSERT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_CHANNEL_NOTIFY, &channel5), 0);

  const auto web = commands(0, 17, from0, 2);
  ASSERT_EQ(web.size(), 2u);
  EXPECT_EQ(web[0].param1, 1);
  EXPECT_EQ(web[1].param1, 0);
  const auto notify = next(1, 18, from1);
  ASSERT_TRUE(notify);
  // Global channel 5 is channel 1 of box 1, although the call was made with board 0.
  EXPECT_EQ(notify->channel, 1);

  // Disabling an online box starts its logout; an idle one only keeps the flag.
  board_entry& silent_board = instance->tables().boards[kSilentBoard];
  const int off = 0;
  // The link state is set by hand, so both branches of the disable can be taken on a box that
  // never logged in.
  silent_board.link_state = kLinkIdle;
  ASSERT_EQ(instance->channel_params().set_board_param(kSilentBoard, TQ_BDPARAM_ENABLE, &off), 0);
  EXPECT_NE(silent_board.link_state, kLinkLogoutRequested);
  EXPECT_EQ(silent_board.enabled, 0);
  silent_board.link_state = kLinkOnline;
  ASSERT_EQ(instance->channel_params().set_board_param(kSilentBoard, TQ_BDPARAM_ENABLE, &off), 0);
  // Only leaving the online state is required, so the check holds whatever stage the logout has
  // reached.
  EXPECT_NE(silent_board.link_state, kLinkOnline);

  // Refusals, before anything is queued.
  const int bad_channel = 99;
  // A channel out of range gives 0 like a good one, but nothing is queued for it; the count of
  // command 18 at the end shows that.
  EXPECT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_CHANNEL_NOTIFY, &bad_channel),
            0);
  // Boards 0 to 2 are configured, so 3 is the first number past them.
  for (int board : {3, 99, -1}) {
    EXPECT_EQ(instance->channel_params().set_board_param(board, TQ_BDPARAM_WEBENABLE, &on), -1)
        << board;
    EXPECT_EQ(instance->channel_params().set_board_param(board, TQ_BDPARAM_ENABLE, &on), -1)
        << board;
  }
  EXPECT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_ENABLE, nullptr), -1);
  // The address can be read but not written, and that has its own code, -2, apart from the -1 for
  // a null value.
  EXPECT_EQ(instance->channel_params().set_board_param(0, TQ_BDPARAM_IPADDR, &on), -2);
  flush(0);
  flush(1);
  // The flush travels as command 18, so it does not disturb the count of command 17 on box 0 but
  // adds one to the count on box 1.
  EXPECT_EQ(box(0).count_commands(17), 2u);
  EXPECT_EQ(box(1).count_commands(18), 2u);  // the one above and the flush
}

TEST_F(TavoParamsTest, BoardParameterReads) {
  // The entries are filled in directly, so the reads below are checked without any answer from a
  // box.
  board_entry& b = instance->tables().boards[kSilentBoard];
  b.version[0] = 0x21;
  b.version[1] = 0x13;
  b.holder_address.set("127.0.0.9");
  b.holder_port = 8080;
  b.box_value1 = -3;
  b.box_value2 = 120;

  std::uint8_t version[2] = {};
  // This parameter delivers two raw bytes, not text, so the caller's buffer needs no room for a
  // terminator.
  ASSERT_EQ(instance->channel_params().get_board_param(kSilentBoard, TQ_BDPARAM_VERSION, version),
            0);
  EXPECT_EQ(version[0], 0x21);
  EXPECT_EQ(version[1], 0x13);
  EXPECT_EQ(get_text(kSilentBoard, 11), "");
  EXPECT_EQ(get_text(0, TQ_BDPARAM_IPADDR), box(0).control_endpoint().address_text());
  EXPECT_EQ(get_text(kSilentBoard, TQ_BDPARAM_IPADDR), "127.0.0.1");
  EXPECT_EQ(get_int(1, TQ_BDPARAM_CHCOUNT), 4);
  // The holder of a refused login is cleared by the read.
  EXPECT_EQ(get_text(kSilentBoard, TQ_BDPARAM_HOLDER_IP), "127.0.0.9");
  EXPECT_EQ(get_text(kSilentBoard, TQ_BDPARAM_HOLDER_IP), "");
  // Address and port are cleared separately: the two address reads above have left the port in
  // place.
  EXPECT_EQ(get_int(kSilentBoard, TQ_BDPARAM_HOLDER_PORT), 8080);
  EXPECT_EQ(get_int(kSilentBoard, TQ_BDPARAM_HOLDER_PORT), 0);
  EXPECT_EQ(get_int(kSilentBoard, 1103), -3);
  EXPECT_EQ(get_int(kSilentBoard, 1104), 120);
  // The application mode is the library's: any board number is taken.
  EXPECT_EQ(get_int(99, TQ_BDPARAM_APPMODE), 5);
  EXPECT_EQ(get_int(-1, TQ_BDPARAM_APPMODE), 5);

  std::int32_t v = 0;
  // The board is checked before anything is written, which is why an int can stand where address
  // text would otherwise go.
  for (int board : {3, 99, -1})
    EXPECT_EQ(instance->channel_params().get_board_param(board, TQ_BDPARAM_IPADDR, &v), -1)
        << board;
  EXPECT_EQ(instance->channel_params().get_board_param(0, TQ_BDPARAM_IPADDR, nullptr), -2);
  // With a valid board, a null output gives -2 and a code that cannot be read gives -3.
  EXPECT_EQ(instance->channel_params().get_board_param(0, 12, &v), -3);
}

// A box held by another PC refuses the login with the holder's address and
// port; each is handed out once.
TEST(TavoParamsOverTheLink, HolderOfARefusedLoginIsClearedByTheRead) {
  boxsim::Simulator sim;
  ASSERT_FALSE(sim.add_box(boxsim::BoxConfig{}));
  // This test builds its own simulator because the refusal must be in place before start(); a
  // login that came earlier would get the normal answer.
  sim.box(0).set_login_answer(boxsim::LoginAnswer::refuse(4, "127.0.0.77", 8080));
  ASSERT_FALSE(sim.start());
  testing_support::TempDir dir;
  const platform::Endpoint at = sim.box(0).control_endpoint();
  // The configuration is written only now because it needs the address and port the started
  // simulator listens on.
  testing_support::write_file(dir / "tavo.ini", "[Network]\nCount=1\nIP1=" + at.address_text() +
                                                    "\nPort1=" + std::to_string(at.port) +
                                                    "\n[LocalIP]\nIP=127.0.0.1\n");
  auto instance = std::make_unique<Instance>();
  // The file has to be named before init(), which connects to the boxes it lists.
  ASSERT_EQ(instance->set_cfgfile((dir / "tavo.ini").c_str()), 0);
  ASSERT_EQ(instance->init(0, 1005), 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  tq_event e{};
  // Other events are taken and dropped until the refusal comes. On a timeout the loop just ends
  // with the last event still in e, so the assertion after it is what tells the two outcomes
  // apart.
  while (!(instance->get_event(&e) == 0 && e.code == TQEV_NETDEV_LOGINFAIL) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(e.code, TQEV_NETDEV_LOGINFAIL);
  EXPECT_EQ(e.param, TQ_LOGINFAIL_CONNFULL);

  char text[100];
  std::int32_t port = 0;
  ASSERT_EQ(instance->channel_params().get_board_param(0, TQ_BDPARAM_HOLDER_IP, text), 0);
  EXPECT_STREQ(text, "127.0.0.77");
  ASSERT_EQ(instance->channel_params().get_board_param(0, TQ_BDPARAM_HOLDER_IP, text), 0);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(instance->channel_params().get_board_param(0, TQ_BDPARAM_HOLDER_PORT, &port), 0);
  EXPECT_EQ(port, 8080);
  ASSERT_EQ(instance->channel_params().get_board_param(0, TQ_BDPARAM_HOLDER_PORT, &port), 0);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(instance->release(), 0);
}

TEST_F(TavoParamsTest, ChannelParameterReadsAndLocalWrites) {
  // Channel 11 is the last one of the silent board. Its fields are set directly and must come back
  // unchanged, the sign of -7 included.
  channel_entry& ch = instance->tables().channels[11];
  ch.status_value = -7;
  ch.level = 0x1234;
  ch.mobile_status = 2;
  ch.sim_flag = 1;
  ch.last_sms_reference = 77;
  EXPECT_EQ(channel_int(11, TQ_CHPARAM_STATUS), -7);
  EXPECT_EQ(channel_int(11, TQ_CHPARAM_LEVEL), 0x1234);
  EXPECT_EQ(channel_int(11, 2221), 2);
  EXPECT_EQ(channel_int(11, 2222), 1);
  EXPECT_EQ(channel_int(11, 2223), 77);

  // The last SMS taken from the ring is what parameters 2225-2233 read.
  boxsim::wire::ReceivedSms sms;
  sms.channel = 3;
  sms.sender = "+4912345";
  sms.text = "hello";
  sms.parts = 2;
  sms.part = 1;
  // The datagram is made with the simulator's encoder and handed straight to the receiver, so no
  // socket takes part. It only enters the ring; the parameters show it after take_received().
  instance->sms().on_datagram(boxsim::wire::encode(sms), 0);
  ASSERT_EQ(instance->sms().take_received(), 0);
  // The read names channel 0 while the message came in on channel 3: these parameters describe the
  // message last taken, and 2225 tells its channel.
  EXPECT_EQ(channel_int(0, 2225), 3);
  EXPECT_EQ(channel_int(0, 2232), 2);
  char text[300];
  ASSERT_EQ(instance->channel_params().get_channel_param(0, 2226, text), 0);
  EXPECT_STREQ(text, "+4912345");
  ASSERT_EQ(instance->channel_params().get_channel_param(0, 2228, text), 0);
  EXPECT_STREQ(text, "hello");

  const int one = 1;
  const int two = 2;
  // The recording engine keeps the pause.
  EXPECT_EQ(instance->channel_params().set_channel_param(3, TQ_CHPARAM_RECPAUSE, &one), 0);
  EXPECT_EQ(instance->channel_params().set_channel_param(3, TQ_CHPARAM_RECPAUSE, &two), 0);

  std::int32_t v = 0;
  // With three boards of four channels, 12 is the first number past the end. Reads and writes both
  // answer -2.
  for (int channel : {-1, 12, 960}) {
    EXPECT_EQ(instance->channel_params().get_channel_param(channel, TQ_CHPARAM_LEVEL, &v), -2)
        << channel;
    EXPECT_EQ(instance->channel_params().set_channel_param(channel, TQ_CHPARAM_RECPAUSE, &one), -2)
        << channel;
  }
  EXPECT_EQ(instance->channel_params().get_channel_param(0, TQ_CHPARAM_LEVEL, nullptr), -3);
  // A line name can only be written and a level only read; the wrong direction gives the same -3
  // as a null pointer.
  EXPECT_EQ(instance->channel_params().get_channel_param(0, TQ_CHPARAM_LINENAME, &v), -3);
  EXPECT_EQ(instance->channel_params().set_channel_param(0, TQ_CHPARAM_LINENAME, nullptr), -3);
  EXPECT_EQ(instance->channel_params().set_channel_param(0, TQ_CHPARAM_LEVEL, &one), -3);
}

TEST_F(TavoParamsTest, TakeVoiceHandsOverWhatThePathCollected) {
  const int on = 1;
  char buffer[320];
  // Until collecting is switched on for the channel there is nothing to take from, and that is
  // reported as -5 even with good arguments.
  EXPECT_EQ(instance->call_control().take_voice_data(8, buffer, 320), -5);
  ASSERT_EQ(instance->channel_params().set_channel_param(8, TQ_CHPARAM_TAKEVOICE, &on), 0);
  EXPECT_EQ(instance->call_control().take_voice_data(8, nullptr, 320), -2);
  EXPECT_EQ(instance->call_control().take_voice_data(8, buffer, 0), -3);
  // 1760 is eleven whole records of 160 bytes, so it is refused for its size alone. The 300 below
  // is small enough but not a multiple of 160, which gives -4.
  EXPECT_EQ(instance->call_control().take_voice_data(8, buffer, 1760), -3);
  EXPECT_EQ(instance->call_control().take_voice_data(8, buffer, 300), -4);

  // The voice path writes each 160-byte record as 80 units.
  word_fifo& fifo = *instance->tables().channels[8].take_voice;
  std::uint8_t record[160];
  for (int r = 0; r < 2; ++r) {
    // A request is met in full or not at all: with 0 and then 160 of the 320 bytes held it gives
    // -10. Neither attempt uses up any voice, or the final take could not return both records.
    EXPECT_EQ(instance->call_control().take_voice_data(8, buffer, 320), -10) << r;
    for (int i = 0; i < 160; ++i)
      record[i] = static_cast<std::uint8_t>(r * 160 + i);
    std::uint16_t units[80];
    // Copying the bytes keeps their order in memory, so the taken voice matches the record on any
    // host.
    std::memcpy(units, record, sizeof record);
    ASSERT_EQ(fifo.write(units), 0);
  }
  ASSERT_EQ(instance->call_control().take_voice_data(8, buffer, 320), 0);
  for (int i = 0; i < 320; ++i)
    ASSERT_EQ(static_cast<std::uint8_t>(buffer[i]), static_cast<std::uint8_t>(i)) << i;
  EXPECT_EQ(fifo.count(), 0u);
}

TEST_F(TavoParamsTest, CallControlQueuesItsCommands) {
  // On the silent box: 8 and 9 record, 10 is a trunk, 11 a mobile channel.
  channel_entry& trunk = instance->tables().channels[10];
  channel_entry& mobile = instance->tables().channels[11];
  // make_call() needs the trunk on hook; an off-hook one is refused with -4 in
  // CallControlRefusals.
  trunk.line_state = TQ_CST_ONHOOK;
  mobile.line_state = TQ_CST_CONNECTED;

  EXPECT_EQ(instance->call_control().answer_call(11), 0);
  EXPECT_EQ(instance->call_control().dial(11, "123#"), 0);
  EXPECT_EQ(instance->call_control().make_call(10, "5550100"), 0);
  // The state changes as soon as the call is queued, without waiting for the box to answer.
  EXPECT_EQ(trunk.call_state, TQ_CST_DIALING);
  // Thirty digits are accepted and cut to 24 on the way out, unlike dial(), which refuses a number
  // of 31.
  EXPECT_EQ(instance->call_control().add_third_party(11, std::string(30, '9').c_str()), 0);
  EXPECT_EQ(instance->call_control().route_channels(8, 9, 9), 0);
  EXPECT_EQ(instance->call_control().unroute_channel(8), 0);
  EXPECT_EQ(instance->call_control().drop_call(11), 0);
  // Dropping likewise marks the channel at once, before the box has confirmed anything.
  EXPECT_EQ(mobile.line_state, TQ_CST_DROPPING);
  const std::string data(40, 'd');
  // The message is cut to 31 bytes, and the length sent as param2 is the cut one, not the 40 asked
  // for.
  EXPECT_EQ(instance->call_control().send_client_message(9, 100, data.c_str(), 40), 0);

  const auto answer = silent.next(31, kWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->channel, 3);
  const auto dialled = silent.next(27, kWait);
  ASSERT_TRUE(dialled);
  EXPECT_EQ(dialled->text(), "123#");
  const auto call = silent.next(33, kWait);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->channel, 2);
  EXPECT_EQ(call->text(), "5550100");
  const auto party = silent.next(34, kWait);
  ASSERT_TRUE(party);
  EXPECT_EQ(party->text(), std::string(24, '9'));
  const auto route = silent.next(25, kWait);
  ASSERT_TRUE(route);
  EXPECT_EQ(route->channel, 0);
  // Both ends of a route are sent as channels within the box, so 8 and 9 become 0 and 1, while the
  // third argument passes through as it is.
  EXPECT_EQ(route->param1, 1);
  EXPECT_EQ(route->param2, 9);
  ASSERT_TRUE(silent.next(26, kWait));
  const auto drop = silent.next(32, kWait);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->channel, 3);
  const auto message = silent.next(16, kWait);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->channel, 1);
  EXPECT_EQ(message->param1, 100);
  EXPECT_EQ(message->param2, 31);
  EXPECT_EQ(message->text(0, 31), std::string(31, 'd'));
}

TEST_F(TavoParamsTest, CallControlRefusals) {
  // These two changes must come before the table below, since its calls run while the array is
  // being built.
  instance->tables().channels[10].line_state = TQ_CST_OFFHOOK;
  instance->close(9);
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  // The initialisers run from top to bottom, so every call has been made before the first result
  // is compared. Channels 8 and 4 are on different boards, which is why that route fails. Asking
  // for the hook state a trunk already has is no refusal but gives 0. Client message types start
  // at 100, so 99 and 256 lie outside on either side.
  const Case cases[] = {
      {"answer on a recording channel", instance->call_control().answer_call(8), -2},
      {"answer on a closed channel", instance->call_control().answer_call(9), -1},
      {"answer on channel -1", instance->call_control().answer_call(-1), -1},
      {"answer on channel 12", instance->call_control().answer_call(12), -1},
      {"dial NULL", instance->call_control().dial(11, nullptr), -1},
      {"dial nothing", instance->call_control().dial(11, ""), -2},
      {"dial 31 digits", instance->call_control().dial(11, std::string(31, '1').c_str()), -2},
      {"dial on a trunk", instance->call_control().dial(10, "1"), -3},
      {"make a call on an off-hook trunk", instance->call_control().make_call(10, "1"), -4},
      {"make a call to no number", instance->call_control().make_call(11, ""), -3},
      {"make a call on a recording channel", instance->call_control().make_call(8, "1"), -2},
      {"third party without a number", instance->call_control().add_third_party(11, nullptr), -1},
      {"third party on a trunk", instance->call_control().add_third_party(10, "1"), -2},
      {"route across boxes", instance->call_control().route_channels(8, 4, 0), -2},
      {"route to a closed channel", instance->call_control().route_channels(8, 9, 0), -1},
      {"hook on a recording channel", instance->call_control().set_hook(8, 1), -2},
      {"hook as it is", instance->call_control().set_hook(10, 0), 0},
      {"hook not as it is", instance->call_control().set_hook(10, 1), -4},
      {"client message type 99", instance->call_control().send_client_message(8, 99, "x", 1), -3},
      {"client message type 256", instance->call_control().send_client_message(8, 256, "x", 1), -3},
      {"client message NULL", instance->call_control().send_client_message(8, 100, nullptr, 1), -2},
      {"client message length -1", instance->call_control().send_client_message(8, 100, "x", -1),
       -2},
      {"hook threshold 20", instance->call_control().set_hook_threshold(8, 20), -3},
      {"hook threshold 51", instance->call_control().set_hook_threshold(8, 51), -2},
      {"read hook threshold", instance->call_control().get_hook_threshold(8, nullptr), -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, c.expected) << c.what;
  // Nothing refused reached the box.
  flush_silent();
  // No waiting time is needed, because the flush has already brought in everything queued before
  // it. The number is printed as an int, since a std::uint8_t would appear as a character.
  for (std::uint8_t command : {16, 25, 27, 31, 33, 34})
    EXPECT_FALSE(silent.next(command, std::chrono::milliseconds(0))) << int{command};
}

TEST_F(TavoParamsTest, ListenTable) {
  instance->close(1);
  EXPECT_EQ(instance->call_control().listen_channel(0, 1), -1);  // 1 is closed
  EXPECT_EQ(instance->call_control().listen_channel(0, 5), 0);
  // The table is kept by the listening channel, the second argument: 5 hears 0.
  EXPECT_EQ(instance->listen_table().source(5), 0);
  // The table learns through this check whether a channel is playing; one that is cannot become a
  // listener and gives -3.
  instance->listen_table().set_playing_check([](int channel) { return channel == 6; });
  EXPECT_EQ(instance->call_control().listen_channel(0, 6), -3);
  EXPECT_EQ(instance->call_control().unlisten_channel(5), 0);
  // A listener without a source reads as -1, as 0 is a valid channel.
  EXPECT_EQ(instance->listen_table().source(5), -1);
}

TEST_F(TavoParamsTest, Information) {
  board_entry& b = instance->tables().boards[kSilentBoard];
  b.serial.set("KV-0042");
  // Each version byte holds two digits, one in each half: 0x21 is 2 and 1.
  b.version[0] = 0x21;
  b.version[1] = 0x21;
  char text[32] = {};
  ASSERT_EQ(instance->device_info().board_serial(kSilentBoard, text), 0);
  EXPECT_STREQ(text, "KV-0042");
  EXPECT_EQ(instance->device_info().board_serial(3, text), -1);
  EXPECT_EQ(instance->device_info().board_serial(-1, text), -1);
  EXPECT_EQ(instance->device_info().board_serial(kSilentBoard, nullptr), -2);

  ASSERT_EQ(instance->device_info().board_version(kSilentBoard, 1, 0, text), 0);
  // The first kind writes the upper digit as a letter, 2 becoming B, while the second kind keeps
  // it as a figure.
  EXPECT_STREQ(text, "B.1");
  ASSERT_EQ(instance->device_info().board_version(kSilentBoard, 2, 0, text), 0);
  EXPECT_STREQ(text, "2.1");
  ASSERT_EQ(instance->device_info().board_version(kSilentBoard, 1, 1, text), 0);
  // With the last argument at 1 the digits come as raw byte values 2 and 1 followed by a zero, so
  // the result must not be read as text.
  EXPECT_EQ(text[0], 2);
  EXPECT_EQ(text[1], 1);
  EXPECT_EQ(text[2], 0);
  EXPECT_EQ(instance->device_info().board_version(kSilentBoard, 3, 0, text), -3);

  int state = 0;
  instance->tables().channels[8].line_state = TQ_CST_RINGING;
  ASSERT_EQ(instance->device_info().channel_state(8, &state), 0);
  EXPECT_EQ(state, TQ_CST_RINGING);
  // Starting at 9 shows that the zero is really written.
  short voltage = 9;
  ASSERT_EQ(instance->device_info().channel_voltage(8, &voltage), 0);
  EXPECT_EQ(voltage, 0);
  std::int32_t sdk = 0;
  ASSERT_EQ(sdk_version(1, &sdk), 0);
  // The number and the text carry the same version in different order: 0x70001 has 7 in its upper
  // half and 1 in its lower, while the text ends with the 7.
  EXPECT_EQ(sdk, 0x70001);
  ASSERT_EQ(sdk_version(0, text), 0);
  EXPECT_STREQ(text, "1.0.7");
  ASSERT_EQ(driver_name(text), 0);
  EXPECT_STREQ(text, "tqboard");

  char out[24];
  // The limit itself is still accepted; one above it is refused.
  EXPECT_EQ(decrypt_hex("00", out, kDecryptGuard + 1), -1);
  EXPECT_EQ(decrypt_hex("00", out, kDecryptGuard), 0);
}

}  // namespace
}  // namespace kelvane::tavolink
