#pragma once

#include <optional>

namespace kelvane::desktop {

// The library calls of the live view: voice level and box status reads,
// PC listening, microphone talk, box switches and the message server's
// channel state. Results follow the libraries' codes (0 done).
class LiveDevice {
 public:
  virtual ~LiveDevice() = default;

  // tq_get_ch_param; empty when the read fails.
  virtual std::optional<int> ChannelParam(int channel, int code) = 0;
  virtual int StartListening(int handle) = 0;  // tq_aud_monitor_async
  virtual int StopListening() = 0;             // tq_aud_monitor_terminate
  virtual int StartTalking(int handle) = 0;    // tq_mictalk
  virtual int StopTalking() = 0;               // tq_mictalk_terminate
  virtual int SetBoardParam(int board, int code, int value) = 0;
  virtual int SetClientChannelState(int channel, int state1, int state2) = 0;  // msgsrv_set_chanst
};

// Channel and board parameter codes of the live view.
inline constexpr int kChannelParamBoxStatus = 2101;
inline constexpr int kChannelParamVoiceLevel = 2106;
inline constexpr int kBoardParamWebServer = 1107;
inline constexpr int kBoardParamDevEnable = 1109;

// The calls made into libtavolink and libmendro.
class TavolinkLiveDevice final : public LiveDevice {
 public:
  std::optional<int> ChannelParam(int channel, int code) override;
  int StartListening(int handle) override;
  int StopListening() override;
  int StartTalking(int handle) override;
  int StopTalking() override;
  int SetBoardParam(int board, int code, int value) override;
  int SetClientChannelState(int channel, int state1, int state2) override;
};

}  // namespace kelvane::desktop
