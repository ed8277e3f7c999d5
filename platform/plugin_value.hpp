// A value passed to or returned from a plug-in call: nothing, a string, a boxed 32-bit or
// 64-bit integer, or a boxed boolean.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using PluginValue = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, bool>;
using PluginArgs = std::vector<PluginValue>;

}  // namespace platform
