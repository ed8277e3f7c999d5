// Tells subscribers when the application goes to the background or comes back, on the
// network's worker thread.
#pragma once

#include "platform/ads/ad_event.hpp"

namespace platform::ads {

enum class AppState { Foreground, Background };
const char* appStateName(AppState s);

class AppStateNotifier {
  public:
    static AdEvent<AppState>& stateChanged();
    // Starts watching the application (main thread).
    static void watch();
    // The application's pause (true) or resume (false), from the overlay.
    static void report(bool paused);
};

}  // namespace platform::ads
