// The ad network handler. Only its banner enumerations are needed by the game so far.
#pragma once

class AdmobHandler_Vantrel {
  public:
    enum class BannerType { Banner = 0, MiniBanner = 1, AdaptiveBanner = 2 };
    // Where a banner is anchored on the screen.
    enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
};
