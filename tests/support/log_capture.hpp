// Sends every log line to a string for the lifetime of the object.
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

// Swaps spdlog's default logger for one that writes to a string stream, and puts the old one back
// on destruction.
class LogCapture {
  public:
    LogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
        // Level and message only: an info line "hi" becomes "[info] hi".
        sink->set_pattern("[%l] %v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    // Runs before lines_ is destroyed, which the sink refers to.
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return lines_.str(); }

  private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream lines_;
};
