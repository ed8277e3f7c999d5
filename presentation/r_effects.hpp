// The race's small on-screen rewards: the overtake bonus label that rises and fades, a word of
// praise now and then, three coins that fly into the piggy-bank icon every third overtake and
// the key icon that flies to the key counter at a key pickup. It only animates screen elements;
// the race controller and the traffic trigger it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/tween.hpp"
#include "race/m_obj.hpp"

class REffects : public engine::Behaviour {
  public:
    REffects();

    // The instance of the loaded scene (set before the first frame).
    static REffects* main;
    // Screen elements by index: 0 piggy-bank icon, 1 control point of the coin flight, 2 to 4
    // the coin icons, 7 the overtake bonus label (an image with a text as child 0), 8 the key
    // icon (placed on the key counter), 9 the praise text, 10 the crash flash (a white image
    // over the whole screen, clear at rest). 5 and 6 are not used.
    std::vector<engine::Transform*> animobjects;
    // Flight records; appended to and never removed while the scene lives.
    std::vector<MObj> melements;
    std::uint8_t animtype = 0;  // 0 idle, 1 flights are running
    bool disable = false;
    engine::Vector3 coinsinitpos, overtakeinit, keyendpos;
    MObj mmj;
    bool isact = false;        // a piggy drop is running; further drops are ignored
    float flashalpha = 0.85f;  // the crash flash starts this opaque
    float flashtime = 0.35f;   // and clears in this many seconds

    void OvertakeBonus();
    void OvertakeUpdate(float v);
    void ShowAppreciation();
    void DropCoinsInPiggy();
    void ResetDropPiggy();
    void KeyCollect();
    // A crash: the screen flashes white and clears.
    void CrashFlash();
    void UpdateKeys();
    void Disablekey();
    void MovePoints(engine::Transform* obj, engine::Vector3 initpoint, engine::Vector3 endpos,
                    engine::Vector3 cp, float ttime, bool revfade);
    void MovePoints(const std::vector<engine::Transform*>& obj, engine::Vector3 initpoint,
                    engine::Vector3 endpos, engine::Vector3 control, float ttime, float diff);

    // How many times each effect was started (the display and tests read them).
    int overtakeBonusCount = 0;
    int appreciationCount = 0;
    int piggyDropCount = 0;
    int keyCollectCount = 0;
    int crashFlashCount = 0;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::TweenId bonusTween_ = 0;
    engine::TweenId flashTween_ = 0;
};
