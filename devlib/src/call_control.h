#pragma once

namespace kelvane::tavolink {

class Instance;

// Call control on trunk and mobile channels, the client message to a box and
// raw voice taking. Every one runs the common channel check first (-1) and
// only queues box commands; results come back as events.
int answer_call(Instance& instance, int channel);
int dial(Instance& instance, int channel, const char* digits);
int drop_call(Instance& instance, int channel);
int make_call(Instance& instance, int channel, const char* number);
int add_third_party(Instance& instance, int channel, const char* number);
int route_channels(Instance& instance, int channel, int other_channel, int value);
int unroute_channel(Instance& instance, int channel);
int set_hook(Instance& instance, int channel, int hook);
int listen_channel(Instance& instance, int channel, int listener);
int unlisten_channel(Instance& instance, int channel);
int set_hook_threshold(Instance& instance, int channel, int value);
int get_hook_threshold(Instance& instance, int channel, const int* value);
int send_client_message(Instance& instance, int channel, int type, const char* data, int length);
int take_voice_data(Instance& instance, int channel, char* buffer, int length);

}  // namespace kelvane::tavolink
