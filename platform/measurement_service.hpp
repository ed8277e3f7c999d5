// Our stand-in for the measurement services (app analytics, game analytics, install
// attribution). Each service writes every event it receives as one JSON line to its own file,
// "analytics/<service>.jsonl" in the data folder:
//   {"event": NAME, "params": {...}, "ts": "2026-12-24T10:15:30.123Z"}
// and, when a collector address is set, hands the same line to the collector's sender (an HTTP
// POST on a worker thread; nothing is retried). Events are fire-and-forget: a file that cannot
// be written is logged once and the event is dropped.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform {

class MeasurementService {
  public:
    // Sends one JSON line to the collector; called on the main thread, returns at once.
    using CollectorSender = std::function<void(const std::string& line)>;

    // `name` names the file: "analytics/<name>.jsonl".
    explicit MeasurementService(std::string name);

    // Records one event with its parameters (an object; null counts as none).
    void send(const std::string& event, const nlohmann::json& params = nlohmann::json::object());

    const std::string& name() const { return name_; }
    std::filesystem::path file() const;

    // The collector for every service (empty for none: events stay on this machine).
    static void setCollector(CollectorSender sender);
    // The events of every service in the order they were sent since the last clearJournal:
    // {"service", "event", "params"} (no time stamps, so a seed gives the same journal).
    static std::vector<nlohmann::json> journal();
    static void clearJournal();
    // The time stamp format of the lines: ISO-8601 UTC with milliseconds.
    static std::string isoTimestamp(std::chrono::system_clock::time_point t);

  private:
    std::string name_;
    bool writeFailed_ = false;
};

}  // namespace platform
