/*
 * Ties the crash-report service to this handler's lifetime and remembers the latest custom keys.
 */
#include "analytics/crashlytics_handler_vantrel.hpp"

#include "platform/crash_report_service.hpp"

CrashlyticsHandler_Vantrel* CrashlyticsHandler_Vantrel::Instance = nullptr;

void CrashlyticsHandler_Vantrel::Awake() {
    Instance = this;
    platform::CrashReportService::install();
}

void CrashlyticsHandler_Vantrel::OnDestroy() {
    // A handler that is no longer the registered one must not uninstall the service, which the
    // current handler still relies on.
    if (Instance != this) return;
    Instance = nullptr;
    platform::CrashReportService::uninstall();
}

void CrashlyticsHandler_Vantrel::TrackCustomEvent(const std::string&) {
    // The event name is ignored, and the whole map is replaced by this fixed pair.
    lastCustomKeys = {{"samba", "samba"}};
}

void CrashlyticsHandler_Vantrel::TrackCustomEvent(const std::string& page, int levelNo) {
    // Page Menu_Page with level 3 leaves just {"Menu_Page": "3"}; earlier keys are dropped.
    lastCustomKeys = {{page, std::to_string(levelNo)}};
}
