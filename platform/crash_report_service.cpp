/*
 * Receives the faults the runtime catches and writes each distinct one to its own JSON file, up to
 * a limit per run. Counts and the set of known faults sit in one process-wide state behind a
 * mutex, so faults may arrive from several threads. report() decides under the lock whether a
 * fault is new, then builds and writes the file without it.
 */
#include "platform/crash_report_service.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "engine/app.hpp"
#include "platform/measurement_service.hpp"

namespace platform {

namespace {

struct State {
    std::mutex lock;
    bool installed = false;
    std::set<std::string> written;  // component|operation|message of faults already on disk
    int seen = 0;
    int files = 0;
};

// Made on first use, so a fault reported early during start-up still finds it ready.
State& state() {
    static State s;
    return s;
}

}  // namespace

std::filesystem::path CrashReportService::folder() {
    return engine::Application::persistentDataPath() / "crash_reports";
}

void CrashReportService::install() {
    engine::Runtime::setFaultHandler([](const engine::BehaviourFault& f) { report(f); });
    std::lock_guard<std::mutex> g(state().lock);
    state().installed = true;
}

void CrashReportService::uninstall() {
    engine::Runtime::setFaultHandler(nullptr);
    std::lock_guard<std::mutex> g(state().lock);
    state().installed = false;
}

bool CrashReportService::installed() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().installed;
}

std::filesystem::path CrashReportService::report(const engine::BehaviourFault& fault) {
    int number = 0;
    {
        std::lock_guard<std::mutex> g(state().lock);
        ++state().seen;
        // The object and the frame are left out: the same failure on twenty objects makes one
        // report.
        const std::string key = fault.component + "|" + fault.operation + "|" + fault.message;
        // The limit is tested first, so once it is reached no further keys are stored and the set
        // stops growing.
        if (state().files >= kMaxReportsPerRun || !state().written.insert(key).second) return {};
        // Taken under the lock, so two threads never get the same number.
        number = ++state().files;
    }
    const auto now = std::chrono::system_clock::now();
    nlohmann::json doc = {{"object", fault.object},
                          {"component", fault.component},
                          {"operation", fault.operation},
                          {"message", fault.message},
                          {"frame", fault.frame},
                          {"version", engine::Application::version()},
                          {"time", MeasurementService::isoTimestamp(now)}};
    // The error is not looked at here: if the folder cannot be made, opening the file fails and
    // the check after close() catches it.
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Seconds since the epoch, then the number: the third report could be "1700000000-3.json". The
    // number keeps apart faults that fall in the same second.
    const auto file = folder() / (std::to_string(secs) + "-" + std::to_string(number) + ".json");
    std::ofstream out(file);
    // Exception texts may hold bytes that are not valid UTF-8. The default handler would throw on
    // them; this one writes a replacement character.
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // Closed before the test, so an error in flushing the last bytes is noticed too.
    out.close();
    if (!out) {
        spdlog::error("crash report: cannot write {}", file.string());
        return {};
    }
    spdlog::error("crash report written: {}", file.string());
    return file;
}

int CrashReportService::faultsSeen() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().seen;
}

int CrashReportService::reportsWritten() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().files;
}

void CrashReportService::resetCounts() {
    std::lock_guard<std::mutex> g(state().lock);
    // Forgets the known faults as well, so one reported before is written again.
    state().written.clear();
    state().seen = 0;
    state().files = 0;
}

}  // namespace platform
