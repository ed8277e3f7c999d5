/*
 * Plays levels as a state machine and leaves a LevelRecord for each one that ends. Update moves
 * from WaitScene through Menu to Racing and, once the result pages have reloaded the scene, back
 * to WaitScene or on to Done; LateUpdate takes the step from Racing to Ended and writes the
 * record. A changed scene handle is the sign that a level's flow is over. waited_ serves two
 * states, counting menu frames and later result-page frames, so it is set to 0 before each.
 */
#include "app/level_runner.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>

#include "app/autopilot.hpp"
#include "app/game_scene.hpp"
#include "engine/ui.hpp"
#include "framework/plugin_manager.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

std::vector<bool> LevelRunner::boxedIn() const {
    std::vector<bool> out;
    for (const auto& r : records) out.push_back(r.boxed_in);
    return out;
}

// Falls back in three steps: a tap through the UI, then the button's own click, then the page's
// PlayClick. The last is reached when the Play object, its rectangle or its button is not found.
void LevelRunner::pressPlay(UIManager* ui) {
    // As a player would: a press and a release at the middle of the Play button.
    engine::GameObject* menu = ui->Screens.empty() ? nullptr : ui->Screens[UIManager::kMenu];
    engine::Transform* play = menu ? menu->transform().find("Play") : nullptr;
    auto* rect = play ? play->gameObject()->getComponent<engine::RectTransform>() : nullptr;
    if (rect) {
        const engine::ScreenRect r = engine::UiSystem::screenRect(*rect);
        const engine::Vector2 centre{r.x + r.w / 2, r.y + r.h / 2};
        // The hit test checks that a tap at the centre would reach Play and not something lying
        // over it. Even after the tap the current screen decides: if the race is not up, control
        // falls through to click.
        if (r.w > 0 && r.h > 0 &&
            engine::UiSystem::hit(centre) == play->gameObject()->getComponent<engine::Button>()) {
            engine::UiSystem::pointerDown(centre);
            engine::UiSystem::pointerUp(centre);
            if (ui->currentscreen == UIManager::kInRace) return;
        }
        if (auto* button = play->gameObject()->getComponent<engine::Button>()) {
            button->click();
            return;
        }
    }
    spdlog::warn("the menu has no Play button; starting the level through the page itself");
    ui->PlayClick();
}

bool LevelRunner::handleResultPage(UIManager* ui) {
    // The result pages are up: the page pilot taps through them as a player would, and the
    // pages end the level's flow themselves with a scene reload. Pages that never let go are
    // left after resultFrameCap frames, so a run cannot hang on them.
    if (drive) pagePilot_.step(*ui);
    // With the default cap of 60 * 90, the 5400th call after the level's end returns true. Later
    // calls keep returning true until the scene changes, as waited_ is not reset here.
    if (++waited_ < resultFrameCap) return false;
    spdlog::error(
        "the result pages did not end level {}'s flow within {} frames (page {}); "
        "leaving them",
        GameController::currentlevel, resultFrameCap, pagePilot_.page());
    return true;
}

void LevelRunner::countAds(LevelRecord& r) const {
    const PluginManager* hub = PluginManager::Instance;
    if (!hub) return;
    // The hub's counts keep running across levels, so the values stored at Play are subtracted: 7
    // now and 5 then gives 2. A second call for the same level overwrites the fields and does not
    // add to them.
    r.interstitials = hub->requestCount("interstitial:shown") - interstitialsAtPlay_;
    r.rewarded_shown = hub->requestCount("reward_video:shown") - rewardedShownAtPlay_;
    r.rewarded_paid = hub->requestCount("reward_video:paid") - rewardedPaidAtPlay_;
}

void LevelRunner::Update() {
    GameController* gc = GameController::main;
    switch (state_) {
        case State::WaitScene:
            // sceneHandle_ still holds the previous level's scene, so this waits until another
            // scene is active and its controller exists.
            if (gc && engine::SceneManager::activeScene().handle != sceneHandle_) {
                sceneHandle_ = engine::SceneManager::activeScene().handle;
                waited_ = 0;
                state_ = State::Menu;
            }
            break;
        case State::Menu:
            // Wait on the menu until Play is live (the map has settled), then tap it; when
            // only watching, until the race has started.
            if (!drive && !(gc && gc->_player && gc->_player->running)) break;
            // waited_ is raised first in the condition, so frames count even while Play is not
            // live yet. When only watching, the test above has already made sure that the race
            // runs.
            if (!drive || (++waited_ >= menuFrames && gc && gc->_ui && gc->_ui->gameplaystart)) {
                if (drive && gc->_player && !gc->_player->getComponent<Autopilot>())
                    gc->_player->gameObject()->addComponent<Autopilot>();
                if (drive) pressPlay(gc->_ui);
                // Checked right after the press, so Play has to set running before pressPlay
                // returns; a start delayed to a later frame would end the run here.
                if (!GameController::main || !gc->_player || !gc->_player->running) {
                    spdlog::error("Play did not start the race; stopping the run");
                    state_ = State::Done;
                    engine::Application::quit();
                    break;
                }
                startFrame_ = engine::Time::frameCount();
                if (const PluginManager* hub = PluginManager::Instance) {
                    interstitialsAtPlay_ = hub->requestCount("interstitial:shown");
                    rewardedShownAtPlay_ = hub->requestCount("reward_video:shown");
                    rewardedPaidAtPlay_ = hub->requestCount("reward_video:paid");
                }
                secondChances_ = 0;
                state_ = State::Racing;
            }
            break;
        case State::Ended:
            if (engine::SceneManager::activeScene().handle != sceneHandle_) {
                // The pages reloaded the scene: the level's flow is over.
                if (!records.empty()) {
                    countAds(records.back());
                    records.back().coins = GameController::Coins();
                    records.back().rank_title = GameController::RankRateDispId();
                    if (printLines) {
                        std::printf("level %d flow ended: %d coins, rank title %d\n",
                                    records.back().level, records.back().coins,
                                    records.back().rank_title);
                        std::fflush(stdout);
                    }
                }
                if (static_cast<int>(records.size()) >= levelsToPlay) {
                    state_ = State::Done;
                    if (quitWhenDone) engine::Application::quit();
                } else {
                    state_ = State::WaitScene;
                }
            } else if (!records.empty() && !records.back().complete && gc && gc->_ui &&
                       gc->_ui->currentscreen == UIManager::kInRace && !gc->isfailed) {
                // A second-chance video put the player back into the race: the level goes on.
                if (!records.empty()) records.pop_back();
                // The failed record is dropped because the level is recorded again at its next
                // end; kept, it would count twice towards levelsToPlay. startFrame_ and the ad
                // counts from Play stay, so the new record covers the level from its first start.
                ++secondChances_;
                if (auto* pilot = gc->_player->getComponent<Autopilot>()) pilot->setEnabled(true);
                if (printLines) {
                    std::printf("level %d: second chance, the race goes on\n",
                                GameController::currentlevel);
                    std::fflush(stdout);
                }
                state_ = State::Racing;
            } else if (gc && gc->_ui && handleResultPage(gc->_ui)) {
                gc->_ui->ShowMenu();
            }
            break;
        default:
            break;
    }
}

void LevelRunner::LateUpdate() {
    if (state_ != State::Racing) return;
    GameController* gc = GameController::main;
    if (!gc) return;
    // The starting frame counts too: a start at frame 100 that ends in frame 100 gives 1.
    long long frames = engine::Time::frameCount() - startFrame_ + 1;
    bool ended = false;
    LevelRecord r;
    r.level = GameController::currentlevel;
    r.bonus = GameController::isbonuslevel;
    // A bonus level counts as complete whether the timer or a crash ended it. Completion is tested
    // before failure, so it wins if both flags are set.
    if (r.bonus && gc->bonuscomplete) {
        ended = true;
        r.complete = true;
        r.reason = gc->bonusleveltimer <= 0 ? "timer" : "crash";
    } else if (!r.bonus && gc->islevelcomplete) {
        ended = true;
        r.complete = true;
        r.reason = "target";
    } else if (gc->isfailed) {
        ended = true;
        r.complete = false;
        r.reason = gc->availablefuel <= 0 ? "fuel" : "crash";
    } else if (frames >= maxFramesPerLevel) {
        // Tested last, so a level that ends exactly on the limit is still recorded. A level
        // stopped here leaves no record, and the application is asked to quit whatever
        // quitWhenDone says.
        spdlog::error("level {} did not end within {} frames; stopping the run", r.level, frames);
        state_ = State::Done;
        engine::Application::quit();
        return;
    }
    if (!ended) return;
    r.frames = frames;
    r.overtakes = GameController::overtakevehiclecount;
    r.levelgainedcoins = gc->levelgainedcoins;
    r.keys_collected = gc->iskeycollected ? 1 : 0;
    r.second_chances = secondChances_;
    countAds(r);
    // A crash in a bonus level is recorded as complete, so it does not set boxed_in.
    if (auto* pilot = gc->_player ? gc->_player->getComponent<Autopilot>() : nullptr)
        r.boxed_in = !r.complete && r.reason == "crash" && pilot->boxedIn();
    records.push_back(r);
    if (printLines) {
        std::printf("level %d%s: %s (%s) in %lld frames, %d overtakes, %d coins, %d keys\n",
                    r.level, r.bonus ? " (bonus)" : "", r.complete ? "complete" : "failed",
                    r.reason.c_str(), r.frames, r.overtakes, r.levelgainedcoins, r.keys_collected);
        std::fflush(stdout);
    }
    // The pilot rests while the result pages are up; Update enables it again if a second chance
    // resumes the race.
    if (auto* pilot = gc->_player ? gc->_player->getComponent<Autopilot>() : nullptr)
        pilot->setEnabled(false);
    waited_ = 0;
    pagePilot_ = PagePilot{};
    // Has to follow the assignment above, which replaces the whole pilot and its settings.
    pagePilot_.watchVideos = watchVideos;
    state_ = State::Ended;
}
