// When a promotion file kept on the device (the menu picture, the promotion video) is fetched
// again: when no package was stored, when the promoted package changed, when no download time
// was stored, or when the last download is a day old or more. The download date is written
// as "MM/dd/yyyy 00:00:00"; reading also takes "yyyy-MM-dd" with an optional time. A stored
// text that reads as neither ends the check: no download and no ready report.
#pragma once

#include <chrono>
#include <optional>
#include <string>

class PromotionDownloadRule {
  public:
    enum class Decision { Download, Ready, Stop };
    using Date = std::chrono::sys_days;

    // Download, Ready (the stored file is current) or Stop (the stored time is unreadable).
    static Decision Decide(const std::optional<std::string>& storedPackage,
                           const std::string& configuredPackage,
                           const std::optional<std::string>& storedTime, Date today);

    // The text written for a download made on `day` (its time of day is zero).
    static std::string Format(Date day);
    // The date a stored text names, or nothing.
    static std::optional<Date> Parse(const std::string& text);
    // Today's date on the device.
    static Date Today();
};
