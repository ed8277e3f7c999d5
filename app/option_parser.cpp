/*
 * Parses command lines from a table of entries, each pairing a flag name with a reader that checks
 * a value and stores it. The typed registration methods wrap a caller's variable in such a reader,
 * and parse looks up each argument, picks out its value and runs the reader. A reader answers with
 * an empty string on success or a description of what it accepts, which parse turns into the error
 * message. Readers hold references to the caller's variables, so these must still exist when parse
 * runs.
 */
#include "app/option_parser.hpp"

#include <charconv>
#include <system_error>

namespace app {

namespace {

// A value as it is shown in a message: quoted, with control characters escaped.
std::string shown(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and pass
        // for control characters. As unsigned they are copied unchanged, so UTF-8 text stays
        // readable, while a tab (0x09) becomes \x09.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else if (c == '\'' || c == '\\') {
            // Escaping the backslash keeps a typed \x09 distinct from an escaped tab.
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::string OptionParser::describeRange(long long min, long long max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// Writes out only on success; otherwise returns the range text and leaves out alone.
std::string OptionParser::readInteger(std::string_view value, long long min, long long max,
                                      long long& out) {
    long long v = 0;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    // from_chars takes no '+'; a leading '+' is refused like any other stray character.
    const auto [end, ec] = std::from_chars(first, last, v, 10);
    // from_chars stops at the first character it cannot use, so "12abc" yields 12 with end at the
    // "a" and is refused by end != last. A number too large for long long is reported through ec.
    if (value.empty() || ec != std::errc() || end != last || v < min || v > max) {
        return describeRange(min, max);
    }
    out = v;
    return {};
}

// The empty metavar is what tells parse that this entry takes no value.
void OptionParser::flag(std::string name, bool& target, std::string help) {
    entries_.push_back({std::move(name),
                        {},
                        [&target](std::string_view) {
                            target = true;
                            return std::string();
                        },
                        std::move(help)});
}

void OptionParser::clearFlag(std::string name, bool& target, std::string help) {
    entries_.push_back({std::move(name),
                        {},
                        [&target](std::string_view) {
                            target = false;
                            return std::string();
                        },
                        std::move(help)});
}

void OptionParser::integer(std::string name, int& target, int min, int max, std::string help) {
    custom(
        std::move(name), "N",
        [&target, min, max](std::string_view value) {
            long long v = 0;
            std::string bad = readInteger(value, min, max, v);
            // The range check ran against int limits, so the cast cannot lose anything.
            if (bad.empty()) target = static_cast<int>(v);
            return bad;
        },
        std::move(help));
}

void OptionParser::integer(std::string name, std::uint32_t& target, std::uint32_t min,
                           std::uint32_t max, std::string help) {
    custom(
        std::move(name), "N",
        [&target, min, max](std::string_view value) {
            long long v = 0;
            // Reading through long long makes "-1" fail against min, where an unsigned conversion
            // would wrap it to 4294967295.
            std::string bad = readInteger(value, min, max, v);
            if (bad.empty()) target = static_cast<std::uint32_t>(v);
            return bad;
        },
        std::move(help));
}

void OptionParser::text(std::string name, std::string& target, std::string help) {
    custom(
        std::move(name), "TEXT",
        [&target](std::string_view value) {
            // An empty value can arrive from "--flag=" or from an empty quoted argument.
            if (value.empty()) return std::string("a non-empty text");
            target = std::string(value);
            return std::string();
        },
        std::move(help));
}

void OptionParser::path(std::string name, std::filesystem::path& target, std::string help) {
    custom(
        std::move(name), "PATH",
        [&target](std::string_view value) {
            if (value.empty()) return std::string("a non-empty path");
            target = std::filesystem::path(value);
            return std::string();
        },
        std::move(help));
}

// The optional stays as the caller set it unless the flag is given, so the caller can tell an
// absent flag from a given one.
void OptionParser::path(std::string name, std::optional<std::filesystem::path>& target,
                        std::string help) {
    custom(
        std::move(name), "PATH",
        [&target](std::string_view value) {
            if (value.empty()) return std::string("a non-empty path");
            target = std::filesystem::path(value);
            return std::string();
        },
        std::move(help));
}

// The metavar must not be empty here: parse would then hand the reader an empty value and ignore
// its answer.
void OptionParser::custom(std::string name, std::string metavar, Reader reader, std::string help) {
    entries_.push_back({std::move(name), std::move(metavar), std::move(reader), std::move(help)});
}

void OptionParser::alias(std::string alias, std::string name) {
    aliases_.emplace_back(std::move(alias), std::move(name));
}

// An alias is resolved once, so an alias of an alias is not followed. With duplicate names the
// first one registered wins. Returns null for an unknown name.
const OptionParser::Entry* OptionParser::find(std::string_view name) const {
    for (const auto& [alias, target] : aliases_) {
        if (alias == name) {
            name = target;
            break;
        }
    }
    for (const Entry& e : entries_) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

// Stops at the first error; variables filled by earlier arguments keep their new values.
bool OptionParser::parse(
    const std::vector<std::string>& args,
    const std::function<bool(std::string_view word, std::size_t index)>& positional) {
    error_.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (arg.starts_with("--")) {
            // Only the first "=" splits, so "--set=KEY=3" gives the name "--set" and the value
            // "KEY=3". Arguments with a single dash are looked up whole.
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = std::string_view(arg).substr(0, eq);
                inlineValue = std::string_view(arg).substr(eq + 1);
            }
        }
        const Entry* entry = find(name);
        if (!entry) {
            // Flags are tried before positional words, and anything starting with "-" never
            // reaches the callback.
            if (positional && !arg.starts_with("-") && positional(arg, i)) continue;
            error_ = "unknown argument " + shown(arg);
            return false;
        }
        if (entry->metavar.empty()) {
            if (inlineValue) {
                error_ = entry->name + " takes no value; got " + shown(*inlineValue);
                return false;
            }
            // The answer can be dropped because the readers made by flag and clearFlag always
            // return an empty string.
            entry->read({});
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with a dash, which lets
            // negative numbers through. Advancing i keeps it from being parsed again as a flag.
            value = args[++i];
        } else {
            error_ = entry->name + " needs a value (" + entry->metavar + ")";
            return false;
        }
        if (std::string accepted = entry->read(value); !accepted.empty()) {
            error_ = entry->name + ": bad value " + shown(value) + "; expected " + accepted;
            return false;
        }
    }
    return true;
}

std::string OptionParser::usage() const {
    std::string out;
    for (const Entry& e : entries_) {
        std::string head = "  " + e.name;
        for (const auto& [alias, target] : aliases_) {
            if (target == e.name) head += ", " + alias;
        }
        if (!e.metavar.empty()) head += " " + e.metavar;
        // Only shorter heads are padded, since resize would cut longer ones. A head of 20
        // characters gets 8 spaces; one of 35 stays whole and pushes its help text to the right.
        if (head.size() < 28) head.resize(28, ' ');
        out += head + " " + e.help + "\n";
    }
    return out;
}

}  // namespace app
