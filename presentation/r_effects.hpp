// The race's small on-screen rewards: the overtake bonus label, praise words, coins flying
// into the piggy bank and the key flying to the key counter.
#pragma once

#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "race/m_obj.hpp"

class REffects : public engine::Behaviour {
  public:
    static REffects* main;
    std::vector<engine::Transform*> animobjects;
    std::vector<MObj> melements;
    std::uint8_t animtype = 0;
    bool disable = false;
    engine::Vector3 coinsinitpos, overtakeinit, keyendpos;
    MObj mmj;
    bool isact = false;

    // Counters of effects started (the display and tests read them).
    int overtakeBonusCount = 0;
    int appreciationCount = 0;
    int piggyDropCount = 0;
    int keyCollectCount = 0;

    // The key counter's value as last shown.
    int shownKeys = 0;

    void OvertakeBonus();
    void OvertakeUpdate(float v);
    void ShowAppreciation();
    void DropCoinsInPiggy();
    void ResetDropPiggy();
    void KeyCollect();
    void UpdateKeys();
    void Disablekey();
    void MovePoints(engine::Transform* obj, engine::Vector3 initpoint, engine::Vector3 endpos,
                    engine::Vector3 cp, float ttime, bool revfade);
    void MovePoints(const std::vector<engine::Transform*>& obj, engine::Vector3 initpoint,
                    engine::Vector3 endpos, engine::Vector3 control, float ttime, float diff);

    REffects() {
        registerCall<&REffects::ResetDropPiggy>("ResetDropPiggy");
        registerCall<&REffects::UpdateKeys>("UpdateKeys");
    }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    float overtakeTween = 0;
    bool overtakeRunning = false;
    MObj keyFlight;  // the key icon's flight to the counter
};
