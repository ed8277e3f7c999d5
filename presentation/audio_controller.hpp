// The game scene's sound player: one music/jingle source chosen by name and one source for
// overlapping one-shot effects. Sits on the race controller's object.
#pragma once

#include <string>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class AudioController : public engine::Behaviour {
  public:
    engine::AudioSource* src1 = nullptr;  // music and jingles
    engine::AudioSource* src2 = nullptr;  // one-shot effects
    engine::AudioClip _menu{"menu"}, _gameplay{"gameplay"}, _crash{"crash"}, _complete{"complete"},
        _fail{"fail"}, _coins{"coin"}, _button{"button"}, coinscollect{"cash"},
        dailybonuscoins{"dailybonus"}, keycollect{"key"}, vehiclepass{"overtake"}, horn1{"horn1"},
        horn2{"horn2"}, horn3{"horn3"}, tyreskid{"tyreskid"};

    // Music or a jingle by exact name: "menu", "gameplay" (looping), "crash", "complete",
    // "fail" (once). Any other name changes nothing.
    void PlayClip(const std::string& st);
    void StopSource();
    void PlayButtonSound();
    void PlayCoinSOund();
    void PlayKeyCOllect();
    void PlayCashCollectSound();
    void PlayVehiclePassCoins();
    void PlayDailyBOnusCOllect();

    void Awake() override;
};
