// Plays levels headless through the game's own flow: waits on the menu, presses Play, lets the
// autopilot drive, records each level's outcome at the frame it ends, and goes back through the
// same scene reload the result pages use.
#pragma once

#include <string>
#include <vector>

#include "app/page_pilot.hpp"
#include "engine/engine.hpp"

class UIManager;

struct LevelRecord {
    int level = 0;
    bool bonus = false;
    bool complete = false;
    std::string reason;  // "target", "crash", "fuel" or "timer"
    long long frames = 0;
    int overtakes = 0;
    int levelgainedcoins = 0;
    int keys_collected = 0;
    // Ads from Play to the end of the level's flow: interstitials shown, rewarded videos shown
    // and videos whose reward reached the screen that asked.
    int interstitials = 0;
    int rewarded_shown = 0;
    int rewarded_paid = 0;
    int second_chances = 0;  // the level went on after a second-chance video
    // A crash after a frame where the autopilot found no plan clear of the traffic.
    bool boxed_in = false;
    // After the level's result pages ended their flow: the coins held and RankRateDispId.
    int coins = 0;
    int rank_title = 0;
};

class LevelRunner : public engine::Behaviour {
  public:
    int levelsToPlay = 1;
    int menuFrames = 30;     // least frames on the menu before Play is pressed
    int resultFrames = 150;  // unused: the page pilot taps through the result pages
    // Frames the result pages may take to end a level's flow before the runner leaves them.
    int resultFrameCap = 60 * 90;
    static constexpr long long kMaxFramesPerLevel = 60 * 60 * 5;
    long long maxFramesPerLevel = kMaxFramesPerLevel;
    // Whether the runner asks the application to quit once its levels are played.
    bool quitWhenDone = true;
    // False: it only watches and records (a replay hands on the taps and presses); it neither
    // presses Play, nor drives, nor taps through the result pages.
    bool drive = true;
    bool printLines = true;
    // The page pilot takes the video offers (doubled reward, second chance, keys video).
    bool watchVideos = false;
    std::vector<LevelRecord> records;
    // Each record's boxed_in, in order.
    std::vector<bool> boxedIn() const;

    bool finished() const { return state_ == State::Done; }

    void Update() override;
    void LateUpdate() override;

  private:
    // Taps the menu's Play button.
    void pressPlay(UIManager* ui);
    // Called every frame while a level's result is up; true when it is time to go on.
    bool handleResultPage(UIManager* ui);

    enum class State { WaitScene, Menu, Racing, Ended, Done };
    State state_ = State::WaitScene;
    int waited_ = 0;
    long long startFrame_ = 0;
    int sceneHandle_ = 0;
    PagePilot pagePilot_;
    // The hub's ad counts when the level's Play was pressed.
    int interstitialsAtPlay_ = 0, rewardedShownAtPlay_ = 0, rewardedPaidAtPlay_ = 0;
    int secondChances_ = 0;
    // Ad counts so far in this level (rewritten into the record when the flow ends).
    void countAds(LevelRecord& r) const;
};
