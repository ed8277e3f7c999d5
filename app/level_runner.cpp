#include "app/level_runner.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>

#include "app/autopilot.hpp"
#include "app/game_scene.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

void LevelRunner::Update() {
    GameController* gc = GameController::main;
    switch (state_) {
        case State::WaitScene:
            if (gc && engine::SceneManager::activeScene().handle != sceneHandle_) {
                sceneHandle_ = engine::SceneManager::activeScene().handle;
                waited_ = 0;
                state_ = State::Menu;
            }
            break;
        case State::Menu:
            if (++waited_ >= menuFrames && gc) {
                if (gc->_player && !gc->_player->getComponent<Autopilot>())
                    gc->_player->gameObject()->addComponent<Autopilot>();
                gc->StartPlay();
                startFrame_ = engine::Time::frameCount();
                state_ = State::Racing;
            }
            break;
        case State::Ended:
            // The result page is up: go on the way the pages do, by reloading the game scene.
            if (gc && gc->_ui) {
                int s = gc->_ui->currentscreen;
                // Read the page a moment, as a player would, then go on.
                if ((s == 4 || s == 5 || s == 8) && ++waited_ >= resultFrames) {
                    if (static_cast<int>(records.size()) >= levelsToPlay) {
                        state_ = State::Done;
                        engine::Application::quit();
                    } else {
                        state_ = State::WaitScene;
                        engine::SceneManager::loadScene(app::kGameScene);
                    }
                }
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
    long long frames = engine::Time::frameCount() - startFrame_ + 1;
    bool ended = false;
    LevelRecord r;
    r.level = GameController::currentlevel;
    r.bonus = GameController::isbonuslevel;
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
    records.push_back(r);
    if (printLines) {
        std::printf("level %d%s: %s (%s) in %lld frames, %d overtakes, %d coins, %d keys\n",
                    r.level, r.bonus ? " (bonus)" : "", r.complete ? "complete" : "failed",
                    r.reason.c_str(), r.frames, r.overtakes, r.levelgainedcoins, r.keys_collected);
        std::fflush(stdout);
    }
    if (auto* pilot = gc->_player ? gc->_player->getComponent<Autopilot>() : nullptr)
        pilot->setEnabled(false);
    waited_ = 0;
    state_ = State::Ended;
}
