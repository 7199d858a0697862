#pragma once

namespace kelvane::desktop {

// What a message tells, shown by its icon: kByCaption takes the error icon
// for the error caption and the information icon for any other.
enum class MessageKind { kByCaption, kInformation, kWarning, kError };

}  // namespace kelvane::desktop
