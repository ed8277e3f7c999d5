#include "presentation/r_effects.hpp"

#include "race/game_controller.hpp"

REffects* REffects::main = nullptr;

namespace {
constexpr float kOvertakeLabelSeconds = 1.0f;  // the rising bonus label's duration

engine::Transform* element(const std::vector<engine::Transform*>& v, size_t i) {
    return i < v.size() ? v[i] : nullptr;
}

void setAlpha(engine::Transform* t, float a) {
    if (!t) return;
    if (auto* img = t->gameObject()->getComponent<engine::Image>()) img->color.a = a;
    if (t->childCount() > 0)
        if (auto* txt = t->getChild(0)->gameObject()->getComponent<engine::Text>())
            txt->color.a = a;
}
}  // namespace

void REffects::Awake() {
    main = this;
    if (auto* e = element(animobjects, 2)) coinsinitpos = e->position();
    if (auto* e = element(animobjects, 7)) overtakeinit = e->position();
    if (auto* e = element(animobjects, 8)) {
        keyendpos = e->position();
        e->localScale = engine::Vector3::zero();
    }
}

void REffects::OnDestroy() {
    if (main == this) main = nullptr;
}

void REffects::OvertakeBonus() {
    ++overtakeBonusCount;
    overtakeTween = 0;  // a new overtake restarts the label
    overtakeRunning = true;
}

void REffects::OvertakeUpdate(float v) {
    engine::Transform* label = element(animobjects, 7);
    if (!label) return;
    label->setPosition(overtakeinit * (1 - v) + (overtakeinit + engine::Vector3::up() * 50) * v);
    setAlpha(label, 1 - v);
}

void REffects::ShowAppreciation() {
    ++appreciationCount;
    if (auto* e = element(animobjects, 9)) {
        e->gameObject()->setActive(false);
        e->gameObject()->setActive(true);
    }
}

void REffects::DropCoinsInPiggy() {
    if (isact) return;
    ++piggyDropCount;
    std::vector<engine::Transform*> coins;
    for (size_t i : {2u, 3u, 4u})
        if (auto* e = element(animobjects, i)) coins.push_back(e);
    engine::Transform* piggy = element(animobjects, 0);
    engine::Transform* control = element(animobjects, 1);
    MovePoints(coins, coinsinitpos, piggy ? piggy->position() : coinsinitpos,
               control ? control->position() : coinsinitpos, 1.0f, 0.4f);
    isact = true;
    invoke("ResetDropPiggy", 1.5f);
}

void REffects::ResetDropPiggy() {
    isact = false;
}

void REffects::KeyCollect() {
    ++keyCollectCount;
    if (auto* key = element(animobjects, 8)) {
        key->localScale = engine::Vector3::one();
        keyFlight = MObj{};
        keyFlight.initpos = overtakeinit + engine::Vector3::up() * 50;
        keyFlight.cp = overtakeinit + engine::Vector3::up() * 70;
        keyFlight.finalpos = keyendpos;
        keyFlight.totaltime = 1.5f;
        keyFlight.ob = key;
        keyFlight.act = true;
        keyFlight.revfade = true;
    }
    invoke("UpdateKeys", 1.5f);
}

void REffects::UpdateKeys() {
    shownKeys = GameController::KeysAvailable();
}

void REffects::Disablekey() {
    if (auto* key = element(animobjects, 8)) key->localScale = engine::Vector3::zero();
    shownKeys = GameController::KeysAvailable();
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
        m.totaltime = ttime + static_cast<float>(i) * diff;
        m.ob = obj[i];
        m.act = true;
        melements.push_back(m);
    }
    animtype = 1;
}

void REffects::Update() {
    if (overtakeRunning) {
        overtakeTween =
            std::min(1.0f, overtakeTween + engine::Time::deltaTime() / kOvertakeLabelSeconds);
        float t = overtakeTween;
        OvertakeUpdate(1 - (1 - t) * (1 - t));  // ease out quad
        if (overtakeTween >= 1) overtakeRunning = false;
    }
    if (keyFlight.act) {
        keyFlight.SimulateMove();
        if (!keyFlight.act && keyFlight.ob) keyFlight.ob->localScale = engine::Vector3::zero();
    }
    if (animtype == 1) {
        disable = true;
        for (auto& m : melements) {
            m.SimulateMove();
            if (m.act) disable = false;
        }
        if (disable) animtype = 0;
    }
}
