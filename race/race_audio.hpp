// The race controller's sound player, which the race's moving parts play their sounds through.
#pragma once

#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"

// The loaded level's sound player, or null outside a level.
inline AudioController* raceAudio() {
    GameController* gc = GameController::main;
    return gc ? gc->getComponent<AudioController>() : nullptr;
}
