// The player's vehicle: one-touch lane changes, speed from the finger or from the vehicle ahead,
// and progress along the uniform points.
#include "race/player.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "presentation/audio_controller.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/collision_detector.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/race_audio.hpp"
#include "screens/ui_manager.hpp"

// A copy of syncid that other classes can read without a Player; SyncIdUpdate refreshes it at each
// new point.
int Player::currentid = 0;
std::uint8_t Player::playerdirection = 0;
// Units moved per frame when vertmultiplier is 1.
float Player::maxspeed = 2;

namespace {
// Lateral lanes of the body (local x) for each side of the road.
constexpr float kSide1Overtake = -4.2f, kSide1Own = 0.0f;
constexpr float kSide2Overtake = 0.0f, kSide2Own = 4.5f;
// Where the body waits until the first touch moves it into a lane.
constexpr float kStartLateral = 1.5f;
// Progress per frame, whatever the frame time: a lane change takes 67 frames, as 67 * 0.015 is the
// first multiple above 1.
constexpr float kLaneChangeStep = 0.015f;
// The target point is passed once 80% of the segment towards it is covered.
constexpr float kSwitchPointPercent = 80.0f;
// Gap (in units) the follow rule keeps behind the vehicle ahead, and how the speed adapts.
constexpr float kFollowerGap = 20.0f;
constexpr float kFollowScale = 10.0f;
// The correction is the distance to the wanted spot divided by 10, kept in this range: 1 unit
// short of it adds 0.1 to the speed multiplier, while 5 units short would add 0.5 and is held to
// 0.15.
constexpr float kFollowSlowest = -0.25f, kFollowFastest = 0.15f;
constexpr float kOvertakingFollowSpeed = 0.75f;
constexpr float kRunningPitch = 0.25f;

void showSpeedTrail(bool on) {
    GameController* gc = GameController::main;
    if (gc && gc->_ui && gc->_ui->skytraileffect) gc->_ui->skytraileffect->setActive(on);
}

}  // namespace

// Makes the two methods reachable by name for the delayed calls in ContinueAfterComplete and
// Reset, so these strings must match the ones given to invoke there.
Player::Player() {
    registerCall<&Player::StartRunning>("StartRunning");
    registerCall<&Player::StopRunning>("StopRunning");
}

void Player::Start() {
    int side = GameController::playertrack();
    if (side != 1 && side != 2) {
        spdlog::warn("player: road side {} is neither 1 nor 2; driving on side 1", side);
        side = 1;
    }
    // The left value is the lane held while the finger is down, the right one the lane returned to
    // when it lifts. Left must stay the smaller of the two, because Update clamps the body between
    // them.
    if (side == 1) {
        lefttargetval = kSide1Overtake;
        righttargetval = kSide1Own;
    } else {
        lefttargetval = kSide2Overtake;
        righttargetval = kSide2Own;
    }
    Cameraa::id = 0;

    engine::Transform& self = transform();
    const int count = self.childCount();
    // All bodies are switched off before one is switched on, because ContinueAfterComplete and
    // Reset recognise the driven body by its being active.
    for (int i = 0; i < count; ++i) self.getChild(i)->gameObject()->setActive(false);
    const int selected = GameController::SelectedVehicle() - 1;
    int bodyIndex = selected;
    if (count == 0) {
        spdlog::error("player: the Player object has no vehicle bodies; add one child per model");
        car = nullptr;
    } else {
        if (selected < 0 || selected >= count) {
            spdlog::error("player: selected vehicle {} has no body ({} models); using vehicle 1",
                          selected + 1, count);
            bodyIndex = 0;
        }
        car = self.getChild(bodyIndex);
        car->gameObject()->setActive(true);
    }

    // Runs after the body is chosen, since Init also sets that body's lateral position.
    Init();

    if (mainsmoke) {
        // Both bounds are tested because bodyIndex is still the raw stored selection when there
        // are no bodies.
        if (bodyIndex >= 0 && bodyIndex < static_cast<int>(smokeemitters.size()) &&
            smokeemitters[static_cast<size_t>(bodyIndex)]) {
            mainsmoke->setParent(smokeemitters[static_cast<size_t>(bodyIndex)], false);
            mainsmoke->localPosition = engine::Vector3::zero();
            mainsmoke->localRotation = engine::Quaternion::identity();
        } else {
            spdlog::warn("player: no smoke anchor for vehicle {}; the smoke stays where it is",
                         bodyIndex + 1);
        }
        mainsmoke->gameObject()->setActive(true);
        smokesystm = mainsmoke->gameObject()->getComponent<engine::ParticleSystem>();
    }

    if (car) {
        // The body's own sound stays silent until StartRunning plays it.
        if (auto* own = car->gameObject()->getComponent<engine::AudioSource>()) own->stop();
    }
}

// Needs the road to be sampled already. With fewer than 2 points it leaves running false, so
// Update does nothing until something else starts the vehicle.
void Player::Init() {
    const auto& up = Path_Game::UniformPoints;
    if (up.size() < 2) {
        spdlog::error("player: the road has {} uniform points, at least 2 are needed", up.size());
        running = false;
        return;
    }
    transform().setPosition(up[0]);
    finalpos = up[0];
    transform().setForward((up[1] - up[0]).normalized());

    running = false;
    if (car) car->localPosition.x = kStartLateral;

    // All traffic idles until the race starts.
    if (GameController::main) GameController::main->AIActivate(false);
    SyncIdUpdate();
}

// Makes the next road point the target and keeps syncid within 0 to n - 2, so that syncid + 1 is a
// valid index for the segment lookups. With 100 points, 97 leads to 98 and 98 leads back to 0.
void Player::SyncIdUpdate() {
    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    if (n < 2) return;
    if (syncid < 0 || syncid + 1 >= n) {
        spdlog::warn("player: point index {} is outside the road ({} points); restarting at 0",
                     syncid, n);
        syncid = 0;
    }
    // Measured before syncid moves on, so it is the squared length of the segment leading to the
    // new target; Update divides by it to see how much of the approach is left.
    maxdist =
        (up[static_cast<size_t>(syncid) + 1] - up[static_cast<size_t>(syncid)]).sqrMagnitude();
    syncid = syncid < n - 2 ? syncid + 1 : 0;
    currentid = syncid;
    targetvec1 = up[static_cast<size_t>(syncid) + 1] - up[static_cast<size_t>(syncid)];
    // Progress is counted in road points, not units, and falls back to 0 when the index wraps.
    GameController::distancetravelled = static_cast<float>(syncid);
}

void Player::StartRunning() {
    running = true;
    if (AudioController* audio = raceAudio()) audio->PlayClip("gameplay");
    if (source1) source1->play();
    if (GameController::main) GameController::main->AIActivate(true);
    if (car) {
        if (auto* own = car->gameObject()->getComponent<engine::AudioSource>()) own->play();
    }
}

void Player::StopRunning() {
    running = false;
    if (source1) source1->stop();
    showSpeedTrail(false);
    if (car) currentval = car->localPosition.x;
    timer = 0;
    playerdirection = 0;
    Cameraa::id = 0;
    if (car) {
        if (auto* own = car->gameObject()->getComponent<engine::AudioSource>()) own->stop();
    }
}

void Player::ContinueAfterComplete() {
    // A won level cannot be lost any more.
    engine::Transform& self = transform();
    for (int i = 0; i < self.childCount(); ++i) {
        engine::GameObject* body = self.getChild(i)->gameObject();
        if (!body->activeSelf()) continue;
        if (auto* detector = body->getComponent<CollisionDetector>()) detector->StopCollision();
    }
    // The vehicle keeps driving without input until the delayed StopRunning; running stays true
    // for those two seconds.
    usecontrols = false;
    invoke("StopRunning", 2.0f);
}

// Puts the vehicle back on the point it was heading for, in its own lane, and drives off again
// after a second. syncid is kept, so the progress made so far is not lost.
void Player::Reset() {
    engine::Transform& self = transform();
    for (int i = 0; i < self.childCount(); ++i) {
        engine::GameObject* body = self.getChild(i)->gameObject();
        if (!body->activeSelf()) continue;
        if (auto* detector = body->getComponent<CollisionDetector>()) detector->Reset();
    }
    running = false;
    usecontrols = true;
    timer = 0;
    playerdirection = 0;
    Cameraa::id = 0;
    // Cancels a half-finished lane change, which would otherwise go on moving the body away from
    // the lane set below.
    horizsimulation = 0;

    const auto& up = Path_Game::UniformPoints;
    if (syncid >= 0 && syncid < static_cast<int>(up.size())) {
        transform().setPosition(up[static_cast<size_t>(syncid)]);
    }
    if (car) {
        car->localPosition = engine::Vector3(righttargetval, 0, 0);
        car->localRotation = engine::Quaternion::identity();
    }
    invoke("StartRunning", 1.0f);
}

// Records the gap and hides the trail; the speed itself is decided by the follow rule in Update.
void Player::SlowDown(float dst) {
    distfromfrontveh = dst;
    showSpeedTrail(false);
}

void Player::Update() {
    if (GameController::ispaused || !running) return;
    const auto& up = Path_Game::UniformPoints;
    if (syncid < 0 || syncid >= static_cast<int>(up.size())) return;

    // The glide starts from wherever the body is now, so a press in the middle of a lane change
    // does not make it jump.
    if (usecontrols && engine::Input::fingerPressed()) {
        targetval = lefttargetval;
        if (car) currentval = car->localPosition.x;
        playerdirection = 1;
        horizsimulation = 1;
        if (source2) source2->stop();
    }
    // Tested after the press, so a press and a lift seen in the same frame end as a lift.
    if (usecontrols && engine::Input::fingerLifted()) {
        targetval = righttargetval;
        if (car) currentval = car->localPosition.x;
        timer = 0;
        playerdirection = 0;
        Cameraa::id = 0;
        horizsimulation = 1;
        if (source2) source2->play();
    }

    engine::Transform& self = transform();
    // Taken before this frame's move, and used for the direction, the covered share and the switch
    // to the next point alike.
    targetvec0 = up[static_cast<size_t>(syncid)] - self.position();
    // Two equal points would give an empty segment: treat it as already covered.
    cdist = maxdist > 0 ? 1 - targetvec0.sqrMagnitude() / maxdist : 1;
    direction = targetvec0.normalized();

    // Lane change: the starting frame only rewinds the timer, the glide begins in the next.
    if (horizsimulation == 1) {
        timer = 0;
        horizsimulation = 2;
    } else if (horizsimulation == 2) {
        float x = currentval + (targetval - currentval) * EvaluateEaseOut(timer);
        x = std::max(lefttargetval, std::min(x, righttargetval));
        if (car) {
            car->localPosition.x = x;
            localpos = car->localPosition;
        }
        timer += kLaneChangeStep;
        if (timer > 1) {
            timer = 1;
            horizsimulation = 0;
        }
    }

    if (playerdirection == 1) {
        Cameraa::id = 0;
        showSpeedTrail(true);
        // Closes 1% of the distance to full speed each frame: 0.5 becomes 0.505.
        vertmultiplier += (1 - vertmultiplier) * 0.01f;
    } else {
        // With no vehicle ahead found yet the speed stays as it is: it starts at the scene's
        // value and the controller's front search fills oppvehicle within two frames.
        AIVehicle* ahead =
            oppvehicle ? oppvehicle->gameObject()->getComponent<AIVehicle>() : nullptr;
        if (ahead) {
            // An overtaking vehicle ahead sets a fixed speed. One marked overtaken matches neither
            // branch, and the multiplier stays as it was.
            if (ahead->overtakevalue) {
                vertmultiplier = kOvertakingFollowSpeed;
            } else if (!ahead->overtaken) {
                const engine::Transform& f = ahead->transform();
                // The wanted spot lies 20 units behind the vehicle ahead along that vehicle's
                // heading. Projecting onto the player's own forward leaves sideways offset out,
                // and the result is positive when the player is short of the spot.
                const engine::Vector3 behindAhead = f.position() - f.forward() * kFollowerGap;
                const float g =
                    engine::Vector3::dot(behindAhead - self.position(), self.forward()) /
                    kFollowScale;
                vertmultiplier = ahead->multiplier + std::clamp(g, kFollowSlowest, kFollowFastest);
            }
        }
        showSpeedTrail(false);
    }

    // A fixed step per frame, not scaled by the frame time.
    self.setPosition(self.position() + direction * vertmultiplier * maxspeed);
    // Turns a share of the way per frame, 4% at a frame time of 0.02 s, so the vehicle swings
    // round at a road point instead of snapping.
    const engine::Vector3 fwd = self.forward();
    self.setForward(fwd + (direction - fwd) * (engine::Time::deltaTime() * 2));

    // cdist compares squared lengths, so 80 is reached when about 45% of the segment's length
    // remains: roughly 4 units before the target on a 9-unit segment.
    if (cdist * 100 >= kSwitchPointPercent) SyncIdUpdate();
    if (source1) source1->pitch = kRunningPitch;
}
