/*
 * Defines the class's static consent setting, which starts as false.
 */
#include "analytics/one_signal_handler_vantrel.hpp"

bool OneSignalHandler_Vantrel::requiresUserPrivacyConsent = false;
