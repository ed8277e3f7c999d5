/*
 * Plays the reward effects on the elements in animobjects by different routes: value tweens fade
 * the bonus label and the flash, an RAnimator carries the key, and records stepped in Update fly
 * the coins. Start captures the rest positions that later effects use as start or end points, so
 * it has to run before they are triggered. A missing element is skipped, or its position reads as
 * zero. Delayed calls by name release the coin lock and refresh the key counter.
 */
#include "presentation/r_effects.hpp"

#include "presentation/r_animator.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"

REffects* REffects::main = nullptr;

namespace {

constexpr float kLabelRise = 50.0f;     // the bonus label rises this far while it fades
constexpr float kKeyStartRise = 50.0f;  // the key starts above the label's rest position
constexpr float kKeyControlRise = 70.0f;
constexpr float kKeyFlightSeconds = 1.5f;
constexpr float kCoinFlightSeconds = 1.0f;
constexpr float kCoinStagger = 0.4f;
constexpr float kDropLockSeconds = 1.5f;

enum Element : size_t {
    kPiggy = 0,
    kCoinControl = 1,
    kCoin1 = 2,
    kCoin2 = 3,
    kCoin3 = 4,
    kBonusLabel = 7,
    kKeyIcon = 8,
    kPraise = 9,
    kFlash = 10
};

// Gives null for an index past the end, so callers need a single check for short lists and empty
// slots.
engine::Transform* element(const std::vector<engine::Transform*>& v, size_t i) {
    return i < v.size() ? v[i] : nullptr;
}

engine::Vector3 positionOf(const std::vector<engine::Transform*>& v, size_t i) {
    engine::Transform* t = element(v, i);
    return t ? t->position() : engine::Vector3::zero();
}

void showKeysHeld() {
    GameController* gc = GameController::main;
    if (gc && gc->_ui) gc->_ui->ActivateIngameKey(GameController::KeysAvailable());
}

}  // namespace

REffects::REffects() {
    registerCall<&REffects::ResetDropPiggy>("ResetDropPiggy");
    registerCall<&REffects::UpdateKeys>("UpdateKeys");
}

void REffects::Start() {
    main = this;
    coinsinitpos = positionOf(animobjects, kCoin1);
    overtakeinit = positionOf(animobjects, kBonusLabel);
    keyendpos = positionOf(animobjects, kKeyIcon);
    // Zero scale hides the icon without deactivating it, so KeyCollect only has to restore the
    // scale to show it.
    if (auto* key = element(animobjects, kKeyIcon)) key->localScale = engine::Vector3::zero();
}

void REffects::OnDestroy() {
    // Another instance may have taken the pointer since, so it is cleared only by its current
    // holder.
    if (main == this) main = nullptr;
}

void REffects::OvertakeBonus() {
    ++overtakeBonusCount;
    // A new overtake starts the label again from its rest position.
    engine::Tween::stop(bonusTween_);
    // No time is set here, so the label runs for the default duration of TweenArgs.
    engine::TweenArgs args;
    args.ease = engine::EaseType::easeOutQuad;
    args.onUpdate = [this](float v) { OvertakeUpdate(v); };
    bonusTween_ = engine::Tween::valueTo(gameObject(), 0, 1, args);
}

void REffects::CrashFlash() {
    ++crashFlashCount;
    engine::Transform* flash = element(animobjects, kFlash);
    auto* img = flash ? flash->gameObject()->getComponent<engine::Image>() : nullptr;
    if (!img) return;
    engine::Tween::stop(flashTween_);
    // Set directly so that the flash is at full strength at once, also when it restarts halfway
    // through a fade.
    img->color.a = flashalpha;
    engine::TweenArgs args;
    args.time = flashtime;
    args.ease = engine::EaseType::easeOutQuad;
    // The starting alpha is captured by value, so changing flashalpha affects the next flash and
    // not the running one. With 0.85, the alpha at v 0.5 is 0.425.
    args.onUpdate = [img, a = flashalpha](float v) { img->color.a = a * (1 - v); };
    flashTween_ = engine::Tween::valueTo(gameObject(), 0, 1, args);
}

void REffects::OvertakeUpdate(float v) {
    engine::Transform* label = element(animobjects, kBonusLabel);
    if (!label) return;
    // Computed from the stored rest position, not the current one, so steps do not add up. At v
    // 0.5 the label is 25 units up and half faded.
    label->setPosition(overtakeinit * (1 - v) +
                       (overtakeinit + engine::Vector3::up() * kLabelRise) * v);
    if (auto* img = label->gameObject()->getComponent<engine::Image>()) img->color.a = 1 - v;
    if (label->childCount() > 0)
        if (auto* txt = label->getChild(0)->gameObject()->getComponent<engine::Text>())
            txt->color.a = 1 - v;
}

void REffects::ShowAppreciation() {
    ++appreciationCount;
    if (auto* e = element(animobjects, kPraise)) e->gameObject()->setActive(true);
}

void REffects::DropCoinsInPiggy() {
    if (isact) return;
    ++piggyDropCount;
    std::vector<engine::Transform*> coins;
    for (size_t i : {kCoin1, kCoin2, kCoin3})
        if (auto* e = element(animobjects, i)) coins.push_back(e);
    MovePoints(coins, coinsinitpos, positionOf(animobjects, kPiggy),
               positionOf(animobjects, kCoinControl), kCoinFlightSeconds, kCoinStagger);
    // Set after the flights are queued and held until ResetDropPiggy runs, so a repeated call
    // cannot queue the same coins again meanwhile.
    isact = true;
    invoke("ResetDropPiggy", kDropLockSeconds);
}

void REffects::ResetDropPiggy() {
    isact = false;
}

void REffects::KeyCollect() {
    ++keyCollectCount;
    if (auto* key = element(animobjects, kKeyIcon)) {
        key->localScale = engine::Vector3::one();
        // The curve starts 50 above the label's rest position, bends towards a point 70 above it
        // and ends where the icon stood when Start ran.
        RAnimator::MoveTo(key->gameObject(), overtakeinit + engine::Vector3::up() * kKeyStartRise,
                          overtakeinit + engine::Vector3::up() * kKeyControlRise, keyendpos,
                          kKeyFlightSeconds);
    }
    // Waits as long as the flight, so the counter changes when the key lands. It is scheduled even
    // without an icon, so the count still gets refreshed.
    invoke("UpdateKeys", kKeyFlightSeconds);
}

void REffects::UpdateKeys() {
    showKeysHeld();
}

void REffects::Disablekey() {
    // Hides the icon and refreshes the counter at once, without waiting for a flight.
    if (auto* key = element(animobjects, kKeyIcon)) key->localScale = engine::Vector3::zero();
    showKeysHeld();
}

void REffects::MovePoints(engine::Transform* obj, engine::Vector3 initpoint, engine::Vector3 endpos,
                          engine::Vector3 cp, float ttime, bool revfade) {
    MObj m;
    m.initpos = initpoint;
    m.finalpos = endpos;
    m.cp = cp;
    m.tval = 0;
    m.totaltime = ttime;
    m.ob = obj;
    m.act = true;
    m.revfade = revfade;
    melements.push_back(m);
    // Wakes Update, which does nothing while animtype is 0.
    animtype = 1;
}

void REffects::MovePoints(const std::vector<engine::Transform*>& obj, engine::Vector3 initpoint,
                          engine::Vector3 endpos, engine::Vector3 control, float ttime,
                          float diff) {
    for (size_t i = 0; i < obj.size(); ++i) {
        MObj m;
        m.initpos = initpoint;
        m.finalpos = endpos;
        m.cp = control;
        m.tval = 0;
        // The stagger lengthens each coin's total time: with 1.0 and 0.4, three coins get 1.0, 1.4
        // and 1.8.
        m.totaltime = ttime + static_cast<float>(i) * diff;
        m.ob = obj[i];
        m.act = true;
        m.revfade = false;
        melements.push_back(m);
    }
    animtype = 1;
}

void REffects::Update() {
    if (animtype != 1) return;
    // Assumes that everything has finished until one record is still active, so Update goes idle
    // only when the last flight ends.
    disable = true;
    // Finished flights are stepped too: that keeps them at their end point, fully faded.
    for (auto& m : melements) {
        mmj = m;
        mmj.SimulateMove();
        // The step worked on a copy, so without this write-back the record would lose its
        // progress.
        m = mmj;
        if (m.act) disable = false;
    }
    if (disable) animtype = 0;
}
