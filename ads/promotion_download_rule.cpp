/*
 * Decides from stored texts and a date whether a kept promotion file is still current, and
 * converts between dates and their stored text. Decide reads the stored time through Parse, which
 * takes what Format writes as well as a dashed form. No state is kept; the caller passes in
 * today's date.
 */
#include "ads/promotion_download_rule.hpp"

#include <cstdio>

namespace {

bool validDate(int y, int m, int d, PromotionDownloadRule::Date& out) {
    const std::chrono::year_month_day ymd{std::chrono::year{y},
                                          std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    // Refuses days the month lacks, such as 02/30, and leaves out untouched.
    if (!ymd.ok()) return false;
    out = std::chrono::sys_days{ymd};
    return true;
}

}  // namespace

PromotionDownloadRule::Decision PromotionDownloadRule::Decide(
    const std::optional<std::string>& storedPackage, const std::string& configuredPackage,
    const std::optional<std::string>& storedTime, Date today) {
    if (!storedPackage || *storedPackage != configuredPackage || !storedTime)
        return Decision::Download;
    const std::optional<Date> last = Parse(*storedTime);
    // An unreadable time stops here, whereas a missing one has already led to Download above.
    if (!last) return Decision::Stop;
    // Whole dates are compared: a stored 03/09 gives Ready on 03/09 and Download on 03/10. A
    // stored date after today gives a negative difference, hence Ready.
    return today - *last >= std::chrono::days{1} ? Decision::Download : Decision::Ready;
}

std::string PromotionDownloadRule::Format(Date day) {
    const std::chrono::year_month_day ymd{day};
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d 00:00:00", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    return text;
}

std::optional<PromotionDownloadRule::Date> PromotionDownloadRule::Parse(const std::string& text) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // Filled only when a character follows the seconds; the count then reaches 7 and the text is
    // refused.
    char tail = 0;
    Date out;
    if (text.find('/') != std::string::npos) {
        // Exactly MM/dd/yyyy hh:mm:ss.
        if (text.size() != 19 || std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &m, &d, &y,
                                             &hh, &mm, &ss, &tail) != 6)
            return std::nullopt;
    } else if (text.find('-') != std::string::npos) {
        const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &m, &d, &hh, &mm,
                                  &ss, &tail);
        // 3 is a date alone and 6 a date with a full time; 4 or 5 means the time broke off.
        if (n != 3 && n != 6) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return std::nullopt;
    if (!validDate(y, m, d, out)) return std::nullopt;
    return out;
}

PromotionDownloadRule::Date PromotionDownloadRule::Today() {
    // system_clock counts in UTC, so the day changes at midnight UTC.
    return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}
