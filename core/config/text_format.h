#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kelvane::core {

// One value for FormatText: a text or a whole number.
using FormatArg = std::variant<std::string_view, std::int64_t>;

// Fills the "%s" and "%d" placeholders of a (possibly translated) text in order
// with `args`; never a printf format. A placeholder takes the next argument
// whatever its letter; placeholders beyond the arguments, and any other "%"
// sequence, stay as they are; "%%" gives "%". Numbers are written in plain
// decimal whatever the locale.
std::string FormatText(std::string_view text, std::initializer_list<FormatArg> args);

}  // namespace kelvane::core
