#pragma once

#include <array>
#include <string_view>

namespace kelvane::core {

// The mail body a new installation starts with; its placeholders are
// replaced when a record is mailed.
inline constexpr std::array<std::string_view, 12> kDefaultMailBody = {
    "这是电话录音系统生成的一个录音记录，附件是录音文件。",
    "",
    "    日期：%date%",
    "    时间：%time%",
    "    线路：%line%",
    "    座席：%agent%",
    "    主叫：%cid%",
    "    主叫姓名：%callername%",
    "    按键码：%dtmf%",
    "    持续时间：%during%",
    "",
    "打开附件，可以播放该录音文件。",
};

}  // namespace kelvane::core
