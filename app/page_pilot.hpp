// Passes through the result pages the way a player does, for the headless runs: looks at each
// page a moment, then taps its buttons (a pointer press and release at the button, or the
// button's click when it cannot be reached there). It collects the plain payout (never the
// video-doubled one), opens the gift box's unopened chests in page order and leaves it, claims
// a prize vehicle and goes on, closes the rank pages and the special offer, and lets the failed
// page's countdown run out. Told to take the video offers, it watches the doubled reward, the
// second chance and the gift box's keys video once each when they are offered. It taps nothing
// while a full-screen ad covers the game.
#pragma once

#include <string>
#include <vector>

class UIManager;

class PagePilot {
  public:
    // Frames a page is looked at before a tap, and between two taps on the same page.
    int readFrames = 30;
    // The rank page is read until its bar has filled (1 s) and the pointer sparkles (1.1 s).
    int rankReadFrames = 80;
    // Take the doubled reward, the second chance and the keys video when offered.
    bool watchVideos = false;

    // Called once per frame while the level's result pages are up. Returns whether it tapped
    // something this frame.
    bool step(UIManager& ui);

    // Every tap so far, as "<page root>/<button path>".
    const std::vector<std::string>& taps() const { return taps_; }
    // How many of the taps reached their button under the finger (the rest fell back to the
    // button's click: something covered it, or it had no rect).
    int fingerTaps() const { return fingerTaps_; }
    // The page shown at the last step (-1 none).
    int page() const { return page_; }

  private:
    bool tap(UIManager& ui, int page, const std::string& path);

    int page_ = -1;
    int frames_ = 0;
    int fingerTaps_ = 0;
    // The video offers already taken on this level's pages.
    bool doubleTaken_ = false, secondChanceTaken_ = false, keysVideoTaken_ = false;
    std::vector<std::string> taps_;
};
