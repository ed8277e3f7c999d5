/*
 * Throws from Update at a fixed interval, counted down in one field.
 */
#include "analytics/crashlytics_tester.hpp"

#include <stdexcept>

void CrashlyticsTester::Start() {
    updatesBeforeException = 0;
}

void CrashlyticsTester::Update() {
    --updatesBeforeException;
    if (updatesBeforeException < 0) {
        // Reset before the throw, which leaves the method; otherwise every later frame would throw
        // too.
        updatesBeforeException = 60;
        throw std::runtime_error("test exception please ignore");
    }
}
