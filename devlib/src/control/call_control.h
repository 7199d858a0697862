#pragma once

namespace kelvane::tavolink {

class BoxCommands;
class ChannelGate;
class ListenTable;
class Tables;
class lib_logger;

// Call control on trunk and mobile channels, the client message to a box and
// raw voice taking. Every one runs the common channel check first (-1) and
// only queues box commands; results come back as events.
class CallControl {
 public:
  CallControl(const ChannelGate& gate, Tables& tables, BoxCommands& commands, ListenTable& listen,
              lib_logger& logger)
      : gate_(gate), tables_(tables), commands_(commands), listen_(listen), logger_(logger) {}

  int answer_call(int channel);
  int dial(int channel, const char* digits);
  int drop_call(int channel);
  int make_call(int channel, const char* number);
  int add_third_party(int channel, const char* number);
  int route_channels(int channel, int other_channel, int value);
  int unroute_channel(int channel);
  int set_hook(int channel, int hook);
  int listen_channel(int channel, int listener);
  int unlisten_channel(int channel);
  int set_hook_threshold(int channel, int value);
  int get_hook_threshold(int channel, const int* value);
  int send_client_message(int channel, int type, const char* data, int length);
  int take_voice_data(int channel, char* buffer, int length);

 private:
  const ChannelGate& gate_;
  Tables& tables_;
  BoxCommands& commands_;
  ListenTable& listen_;
  lib_logger& logger_;
};

}  // namespace kelvane::tavolink
