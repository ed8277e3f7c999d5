// The program's command line: the input is split at NUL bytes into arguments; every line is
// either read or refused with a message and exit code 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    const app::CommandLine cl = app::CommandLine::parse(args);
    if (cl.exitCode != 0 && (cl.exitCode != 2 || cl.error.empty())) std::abort();
    if (cl.exitCode == 0 && !cl.error.empty()) std::abort();
    return 0;
}
