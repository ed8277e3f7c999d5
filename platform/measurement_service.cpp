/*
 * Turns each event into one JSON line that is appended to the service's own file and passed to a
 * collector if one is set, while a copy without the time goes into an in-memory journal. The file
 * name and the write-failure flag belong to each service object, but the journal and the collector
 * are shared by the whole process behind one lock. A failed file write stops neither the journal
 * entry nor the collector call.
 */
#include "platform/measurement_service.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "engine/app.hpp"

namespace platform {

namespace {

struct Shared {
    std::mutex lock;
    MeasurementService::CollectorSender collector;
    std::vector<nlohmann::json> journal;
};

// Built on first use, so a service created during static initialisation elsewhere still finds it
// ready.
Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

MeasurementService::MeasurementService(std::string name) : name_(std::move(name)) {}

std::filesystem::path MeasurementService::file() const {
    return engine::Application::persistentDataPath() / "analytics" / (name_ + ".jsonl");
}

std::string MeasurementService::isoTimestamp(std::chrono::system_clock::time_point t) {
    // Whole seconds go through the calendar conversion and the remainder is printed as
    // milliseconds: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

void MeasurementService::send(const std::string& event, const nlohmann::json& params) {
    const nlohmann::json p = params.is_object() ? params : nlohmann::json::object();
    nlohmann::json line = {
        {"event", event}, {"params", p}, {"ts", isoTimestamp(std::chrono::system_clock::now())}};
    // Event names and texts come from the game, but a bad byte must not stop the line.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::error_code ec;
    const auto path = file();
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app);
    out << text << '\n';
    out.flush();
    if (!out) {
        if (!writeFailed_) spdlog::error("analytics: cannot write {}", path.string());
        writeFailed_ = true;
    }

    // Copied under the lock but called after it is released, so a sender that calls journal() or
    // setCollector() does not deadlock on the non-recursive mutex.
    CollectorSender collector;
    {
        std::lock_guard<std::mutex> g(shared().lock);
        shared().journal.push_back({{"service", name_}, {"event", event}, {"params", p}});
        collector = shared().collector;
    }
    if (collector) collector(text);
}

void MeasurementService::setCollector(CollectorSender sender) {
    std::lock_guard<std::mutex> g(shared().lock);
    shared().collector = std::move(sender);
}

std::vector<nlohmann::json> MeasurementService::journal() {
    std::lock_guard<std::mutex> g(shared().lock);
    return shared().journal;
}

void MeasurementService::clearJournal() {
    std::lock_guard<std::mutex> g(shared().lock);
    shared().journal.clear();
}

}  // namespace platform
