// Our stand-in for the crash-report service: every behaviour exception the runtime catches is
// written as a report file, "crash_reports/<time>-<n>.json" in the data folder, naming the
// object, the component, the operation and the message. A fault that repeats (the same
// component, operation and message) is written once per run and counted in the log, so a step
// that throws every frame cannot fill the disk.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "engine/runtime.hpp"

namespace platform {

class CrashReportService {
  public:
    // Installs the service as the runtime's fault handler (replacing none but the default).
    static void install();
    // Removes it again (the runtime goes back to the error log alone).
    static void uninstall();
    static bool installed();

    // Writes the report for one fault (what the runtime's handler calls). Returns the file
    // written, or an empty path for a repeat or a write failure.
    static std::filesystem::path report(const engine::BehaviourFault& fault);
    // The folder the reports go to.
    static std::filesystem::path folder();
    // How many faults were seen in this process and how many files were written.
    static int faultsSeen();
    static int reportsWritten();
    static void resetCounts();

    // At most this many report files per process.
    static constexpr int kMaxReportsPerRun = 20;
};

}  // namespace platform
