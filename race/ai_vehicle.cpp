/*
 * Moves one traffic vehicle along the uniform points and reacts to the player's place on them.
 * Start fixes the lane offsets and base speed factor, SetOnPoint places the vehicle and sets it
 * running, and Simulate then does one step: steer, adjust speed, compare point ids with the
 * player, and handle horn, lights and key. StopRunning marks a collision, which Reset turns into a
 * respawn request. Lane offsets and the respawn pool are static, hence common to all vehicles.
 */
#include "race/ai_vehicle.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "presentation/audio_controller.hpp"
#include "presentation/r_effects.hpp"
#include "race/collision_detector.hpp"
#include "race/game_controller.hpp"
#include "race/path_follow.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "race/race_audio.hpp"

std::vector<AIVehicle*> AIVehicle::respawnpool;
float AIVehicle::respawntimer = 2;
float AIVehicle::oppspeed = 0.1f;
float AIVehicle::forwardleftdist = 0;
float AIVehicle::revleftdist = 5.4f;
bool AIVehicle::AiOvertaking = false;

namespace {
// Factor of a vehicle pulling out to overtake.
constexpr float kOvertakeMultiplier = 1.25f;
// Squared distance to the nearest vehicle over which the body swings between lanes.
constexpr float kLaneBlendSqrDist = 200.0f;
// Body x in the overtaking lane (side 1) and in its own lane (side 2).
constexpr float kSide1OvertakeX = -4.0f;
constexpr float kSide2OwnLaneX = 4.5f;
// A vehicle following a slower one keeps this much below the other's factor.
constexpr float kOvertakeFollowGap = 0.3f;
constexpr float kFollowBlend = 0.1f;
constexpr float kLightToggleSeconds = 0.25f;
constexpr float kKeySpinDegrees = 5.0f;
constexpr float kKeyEffectSeconds = 2.0f;
// Body x of same-direction and oncoming vehicles on either side of the road.
constexpr float kSide1ForwardX = 0.0f, kSide1ReverseX = 5.4f;
constexpr float kSide2ForwardX = 5.2f, kSide2ReverseX = 0.0f;

void setBodyX(engine::Transform* body, float x) {
    if (body) body->localPosition.x = x;
}
}  // namespace

AIVehicle::AIVehicle() {
    // The names must match the strings passed to invoke in Start and HornCheckForOpp.
    registerCall<&AIVehicle::SetRandomHorn>("SetRandomHorn");
    registerCall<&AIVehicle::ResetHorn>("ResetHorn");
}

void AIVehicle::Awake() {
    localcar = transform().childCount() > 0 ? transform().getChild(0) : nullptr;
    if (!localcar)
        spdlog::error("AIVehicle '{}': no body (child 0); it drives without one", name());
    if (collectable) collectable->setActive(false);
}

void AIVehicle::Start() {
    overtakevalue = AiOvertaking && canovertake;
    trackSide = GameController::playertrack() == 2 ? 2 : 1;
    if (trackSide == 1) {
        forwardleftdist = kSide1ForwardX;
        revleftdist = kSide1ReverseX;
    } else {
        forwardleftdist = kSide2ForwardX;
        revleftdist = kSide2ReverseX;
    }
    overtaken = false;
    audiosrc = getComponent<engine::AudioSource>();
    if (car_lights) car_lights->setActive(false);
    // Base factor that SpeedControl and the end of an overtake return to, so multiplier must hold
    // its intended value before Start.
    origmultip = multiplier;
    invoke("SetRandomHorn", 1.0f);
}

void AIVehicle::onCloned(const engine::CloneMap& map) {
    car_lights = map.map(car_lights);
    collectable = map.map(collectable);
    localcar = map.map(localcar);
    audiosrc = map.map(audiosrc);
}

void AIVehicle::SetOnPoint(int id) {
    id = path_follow::placeOnPoint(transform(), id, "AIVehicle", name());
    if (id < 0) return;
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    finalpos = Path_Game::UniformPoints[static_cast<size_t>(id)];

    if (IsInPlayerDirection) {
        setBodyX(localcar, forwardleftdist);
        targetid = id + 1 >= n ? 0 : id + 1;
    } else {
        setBodyX(localcar, revleftdist);
        targetid = id - 1 < 0 ? n - 2 : id - 1;
        // Once sent against the player a vehicle no longer overtakes in this level.
        overtakevalue = false;
    }
    if (localcar) localcarpos = localcar->localPosition;

    targetpoint = Path_Game::UniformPoints[static_cast<size_t>(targetid)];
    targetdir = targetpoint - transform().position();
    maxlen = targetdir.sqrMagnitude();
    transform().setForward(targetdir.normalized());

    overtaken = false;
    isrunning = true;
    oppositevehicle = nullptr;
}

void AIVehicle::Simulate() {
    if (!isrunning) return;
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    if (n < 2) return;
    const float dt = engine::Time::deltaTime();

    path_follow::advanceTarget(transform().position(), IsInPlayerDirection, targetid, targetpoint,
                               targetdir, maxlen);
    path_follow::moveAndTurn(transform(), targetdir, Player::maxspeed * multiplier);

    SpeedControl();
    // Negative when the vehicle's target lies ahead of the player: player at 100 and target at 106
    // give -6.
    playerdiff = Player::currentid - targetid;

    if (IsInPlayerDirection) {
        switchdiplight = 0;
        if (car_lights) car_lights->setActive(false);
        if (playerdiff < -5) {
            // Pulled far ahead while overtaking with nobody near: drop back behind the player.
            if (playerdiff <= -17 && multiplier >= kOvertakeMultiplier && tempdist == 1.0f) {
                // Player at 100 and target at 117 give -17, so the vehicle asks for point 90.
                // SpeedControl caps tempdist at exactly 1, which makes the equality test work, and
                // the factor is reset first so the vehicle does not arrive still overtaking.
                multiplier = origmultip;
                SetOnPoint(Player::currentid - 10);
            }
        } else if (playerdiff <= 0 && overtakevalue) {
            // Applies only from -5 to 0. A factor of 1.25 is above 1, so SpeedControl will not
            // pull it back to the base.
            multiplier = overtakeready ? kOvertakeMultiplier : origmultip;
        }
    } else {
        HornCheckForOpp();
        if (Player::playerdirection == 1) {
            switchdiplight = 1;
        } else {
            switchdiplight = 0;
            if (car_lights) car_lights->setActive(false);
        }
    }

    if (switchdiplight != 0) {
        lighttimer += dt;
        if (lighttimer >= kLightToggleSeconds) {
            if (car_lights) car_lights->setActive(!car_lights->activeSelf());
            lighttimer = 0;
        }
    }

    if (holdingkey) {
        if (collectable && collectable->transform().childCount() > 1)
            collectable->transform().getChild(1)->rotate({0, kKeySpinDegrees, 0});
        // diff is only read in this class. It starts at 0, which already counts as reached, so it
        // has to be negative for as long as the key is to stay on the vehicle.
        if (diff >= 0) collectKey();
    }
}

void AIVehicle::collectKey() {
    const engine::Vector3 at =
        collectable ? collectable->transform().position() : transform().position();
    DisableCollectable();
    holdingkey = false;
    if (REffects::main) REffects::main->KeyCollect();
    GameController* gc = GameController::main;
    if (gc) gc->iskeycollected = true;
    GameController::setKeysAvailable(
        engine::mathf::saturatingAdd(GameController::KeysAvailable(), 1));
    GameController::SaveCurrentTime();
    engine::GameObject* effect = nullptr;
    if (gc && gc->keycollecteffect) {
        effect = engine::instantiate(*gc->keycollecteffect);
        effect->transform().setPosition(at);
    }
    if (AudioController* audio = raceAudio()) audio->PlayKeyCOllect();
    if (effect) engine::destroy(effect, kKeyEffectSeconds);
}

void AIVehicle::SpeedControl() {
    if (multiplier <= 1) {
        // Restarting from the base each call keeps the blend from building up: base 0.4 behind a
        // vehicle at 0.5 gives 0.4 + (0.5 - 0.3 - 0.4) * 0.1 = 0.38. Factors above 1 belong to an
        // overtake and are kept.
        multiplier = origmultip;
        if (oppositevehicle)
            multiplier +=
                (oppositevehicle->multiplier - kOvertakeFollowGap - multiplier) * kFollowBlend;
    }
    if (overtakevalue && nearestvehicle) {
        const engine::Vector3 r = nearestvehicle->transform().position() - transform().position();
        // A squared distance of 50 gives 0.25: on side 1 the body sits at 0.75 * -4 = -3, on side
        // 2 at 0.25 * 4.5 = 1.125. From 200 up, tempdist is 1 and the body is in its own lane.
        tempdist = std::min(r.sqrMagnitude() / kLaneBlendSqrDist, 1.0f);
        setBodyX(localcar,
                 trackSide == 1 ? (1 - tempdist) * kSide1OvertakeX : tempdist * kSide2OwnLaneX);
    }
}

void AIVehicle::ShowKey() {
    // Set before the check, so a vehicle without a collectable object still carries the key, only
    // unseen.
    holdingkey = true;
    if (!collectable) return;
    collectable->setActive(true);
    auto& t = collectable->transform();
    if (t.childCount() > 0) t.getChild(0)->gameObject()->setActive(false);
    if (t.childCount() > 1) t.getChild(1)->gameObject()->setActive(true);
}

void AIVehicle::ShowFuelCan() {
    if (!collectable) return;
    collectable->setActive(true);
    auto& t = collectable->transform();
    if (t.childCount() > 0) t.getChild(0)->gameObject()->setActive(true);
    if (t.childCount() > 1) t.getChild(1)->gameObject()->setActive(false);
}

void AIVehicle::DisableCollectable() {
    if (collectable) collectable->setActive(false);
}

// The pool holds plain pointers it does not own, and adding a vehicle twice lists it twice.
void AIVehicle::AddToRespawnPool(AIVehicle* veh) {
    if (!veh) return;
    respawnpool.push_back(veh);
    veh->isrunning = false;
}

void AIVehicle::StopRunning() {
    isrunning = false;
    iscollided = true;
    switchdiplight = 0;
    if (car_lights) car_lights->setActive(false);
    hornresetter = 0;
}

void AIVehicle::Reset() {
    if (localcar)
        if (auto* cd = localcar->gameObject()->getComponent<CollisionDetector>()) cd->Reset();
    overtaken = false;
    // The mark must be read before it is cleared below, otherwise a collided vehicle would not be
    // respawned. The body offset goes back last, using whatever the latest SetOnPoint saved.
    if (iscollided && GameController::main) GameController::main->ReSpawnAIVehicle(this);
    iscollided = false;
    switchdiplight = 0;
    if (car_lights) car_lights->setActive(false);
    hornresetter = 0;
    DisableCollectable();
    if (localcar) localcar->localPosition = localcarpos;
}

void AIVehicle::SetRandomHorn() {
    // 0 gives horn1, 1 gives horn2 and everything else horn3, which is therefore the likeliest.
    // Without an AudioController the clips are built from names alone.
    const int r = engine::Random::range(0, 4);
    const AudioController* audio = raceAudio();
    if (r == 0) {
        hornclip = audio ? audio->horn1 : engine::AudioClip{"horn1"};
    } else if (r == 1) {
        hornclip = audio ? audio->horn2 : engine::AudioClip{"horn2"};
    } else {
        hornclip = audio ? audio->horn3 : engine::AudioClip{"horn3"};
    }
}

void AIVehicle::HornCheckForOpp() {
    // Honks only when the target is 0 to 6 points ahead of the player. hornresetter then blocks
    // repeats until ResetHorn runs 0.5 to 1 second later, and it is set even when there is no
    // audio source.
    if (playerdiff < -6 || playerdiff > 0 || Player::playerdirection != 1 || hornresetter != 0)
        return;
    if (audiosrc) {
        audiosrc->clip = hornclip;
        audiosrc->play();
    }
    hornresetter = 1;
    invoke("ResetHorn", engine::Random::range(0.5f, 1.0f));
}
