// A checked command-line parser: each flag is one entry that names the flag, the variable it
// fills and what it accepts. Numbers are read whole (no trailing characters, no sign where
// none is allowed) and checked against their range; a bad value is reported with the flag, the
// value and what the flag accepts. "--flag VALUE" and "--flag=VALUE" are both understood.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class OptionParser {
  public:
    // Reads one value into its variable; returns an empty string when the value is good, else
    // what the flag accepts ("a whole number from 1 to 1000").
    using Reader = std::function<std::string(std::string_view value)>;

    // A flag without a value that sets `target` to true.
    void flag(std::string name, bool& target, std::string help);
    // A flag without a value that sets `target` to false.
    void clearFlag(std::string name, bool& target, std::string help);
    // A whole number in [min, max].
    void integer(std::string name, int& target, int min, int max, std::string help);
    void integer(std::string name, std::uint32_t& target, std::uint32_t min, std::uint32_t max,
                 std::string help);
    // A non-empty text.
    void text(std::string name, std::string& target, std::string help);
    // A non-empty path.
    void path(std::string name, std::filesystem::path& target, std::string help);
    void path(std::string name, std::optional<std::filesystem::path>& target, std::string help);
    // Any other value: `reader` checks and stores it. `metavar` names the value in the usage
    // text ("WxH", "KEY=INT").
    void custom(std::string name, std::string metavar, Reader reader, std::string help);
    // A flag that may be given under a second name ("-h" for "--help").
    void alias(std::string alias, std::string name);

    // Reads `args` (the program name not included). Every argument must be a known flag
    // (with its value) or, when `positional` is set, a word it accepts. Returns false with
    // the message in error().
    bool parse(
        const std::vector<std::string>& args,
        const std::function<bool(std::string_view word, std::size_t index)>& positional = nullptr);
    const std::string& error() const { return error_; }

    // One line per flag: the flag, its value's name and its help.
    std::string usage() const;

    // The readers behind the entries above, for custom flags built from them.
    static std::string readInteger(std::string_view value, long long min, long long max,
                                   long long& out);
    // "a whole number from MIN to MAX".
    static std::string describeRange(long long min, long long max);

  private:
    struct Entry {
        std::string name;
        std::string metavar;  // empty: the flag takes no value
        Reader read;
        std::string help;
    };
    const Entry* find(std::string_view name) const;

    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, std::string>> aliases_;
    std::string error_;
};

}  // namespace app
