// Small value types shared by the stand-in SDK's ad objects.
#pragma once

#include <string>

namespace platform::ads {

// Where a banner is anchored on the screen.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
const char* positionName(AdPosition p);

// A banner's size in reference pixels; `adaptive` takes the full screen width and a height
// that suits it.
struct AdSize {
    int width = 320;
    int height = 50;
    bool adaptive = false;
    static AdSize mediumRectangle() { return {300, 250, false}; }
    static AdSize banner() { return {320, 50, false}; }
    static AdSize anchoredAdaptive() { return {0, 0, true}; }
};

enum class ScreenOrientation { Portrait, Landscape };

// What a watched rewarded video pays.
struct Reward {
    std::string type = "coins";
    double amount = 1;
};

// The value an impression earned.
struct AdValue {
    std::string currencyCode = "USD";
    long long valueMicros = 0;
};

}  // namespace platform::ads
