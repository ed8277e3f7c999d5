/*
 * Maps a banner position to a fixed lower-case name; the string literals live for the whole
 * program, so callers never free them, and a value outside the listed cases gives a question mark.
 */
#include "platform/ads/ad_types.hpp"

namespace platform::ads {

const char* positionName(AdPosition p) {
    switch (p) {
        case AdPosition::Top:
            return "top";
        case AdPosition::Bottom:
            return "bottom";
        case AdPosition::TopLeft:
            return "top-left";
        case AdPosition::TopRight:
            return "top-right";
        case AdPosition::BottomLeft:
            return "bottom-left";
        case AdPosition::BottomRight:
            return "bottom-right";
        case AdPosition::Center:
            return "center";
    }
    return "?";
}

}  // namespace platform::ads
