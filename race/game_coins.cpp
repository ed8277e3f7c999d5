// The coins on the road, as particles of one system.
#include "race/game_coins.hpp"

#include <spdlog/spdlog.h>

#include <cmath>

#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

namespace {
constexpr int kBatchLength = 20;
constexpr float kCoinStepSeconds = 0.05f;
constexpr float kPhaseStep = 0.2f;  // radians per coin along the weave
// Over one batch the phase runs from 0 to 3.8, so on side two the sideways offset starts at 1.5,
// peaks near 4.0 and ends near 0; the other side mirrors it.
constexpr float kWeaveAmplitude = 2.5f, kWeaveCentre = 1.5f;
constexpr engine::Vector3 kCoinLift{0, 0.5f, 0};
constexpr float kPickupSqrDistance = 4.0f;  // within 2 units
// A collected coin rises and flies towards the camera, then parks far above the road.
constexpr engine::Vector3 kFlightRise{0, 0.5f, 0};
constexpr float kFlightForward = 1.25f, kFlightRight = 0.1f;
constexpr float kFlightCeiling = 30.0f;
constexpr engine::Vector3 kParked{0, 1000.0f, 0};
// In the first level only every third coin of a batch is laid.
constexpr int kFirstLevelEvery = 3;

// The % operator keeps the sign of k, so -1 with n = 10 gives -1 and is lifted to 9; n must be
// positive.
int wrapIndex(int k, int n) {
    int m = k % n;
    return m < 0 ? m + n : m;
}
}  // namespace

void GameCoins::Awake() {
    system();
    resolvePlayer();
}

engine::ParticleSystem& GameCoins::system() {
    if (!ps) ps = getComponent<engine::ParticleSystem>();
    if (!ps) ps = gameObject()->addComponent<engine::ParticleSystem>();
    return *ps;
}

// On an early return player is left as it was. Simulate calls again while it is null, so a Player
// object that appears late is still found.
void GameCoins::resolvePlayer() {
    engine::GameObject* owner = playerObject;
    if (!owner && GameController::main && GameController::main->_player)
        owner = GameController::main->_player->gameObject();
    if (!owner) return;
    engine::Transform& t = owner->transform();
    if (t.childCount() == 0) {
        spdlog::error("coins: the Player object '{}' has no vehicle bodies", owner->name);
        return;
    }
    // SelectedVehicle counts from 1 and children count from 0: vehicle 3 is child 2.
    int idx = GameController::SelectedVehicle() - 1;
    if (idx < 0 || idx >= t.childCount()) {
        spdlog::error("coins: selected vehicle {} has no body ({} models); using vehicle 1",
                      idx + 1, t.childCount());
        idx = 0;
    }
    player = t.getChild(idx);
}

void GameCoins::CreateParticles(int count) {
    if (count <= 0) {
        spdlog::warn("coins: asked for {} coin particles; nothing created", count);
        return;
    }
    // Emit first, then read back, so that particles holds the new ones; the final setParticles
    // sends the parked positions to the system.
    system().emit(count);
    system().getParticles(particles);
    // Until a batch lays them the coins wait where the player can never reach them.
    for (auto& p : particles) p.position = kParked;
    collected.assign(particles.size(), false);
    system().setParticles(particles);
}

// Runs as a coroutine: each step handles one road point, from id to id + 19, wrapping round at the
// end of the road. index is shared with Simulate, which sets it back to 0 between batches.
engine::Routine GameCoins::CreateCoins(int id, float dst) {
    (void)dst;  // the weave computes its own offsets
    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    if (n < 2) {
        spdlog::error("coins: the road has {} uniform points; no coins laid", n);
        co_return;
    }
    const bool sideTwo = GameController::playertrack() == 2;
    const bool everyCoin = GameController::currentlevel != 1;
    bool reportedShortage = false;
    int c = 0;
    float phase = 0;
    for (int k = id; k < id + kBatchLength; ++k) {
        const engine::Vector3 at = up[static_cast<size_t>(wrapIndex(k, n))];
        // Points backwards along the road, so its cross product with up gives the right-hand side:
        // (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
        const engine::Vector3 back = at - up[static_cast<size_t>(wrapIndex(k + 1, n))];
        const engine::Vector3 right =
            engine::Vector3::cross(back, engine::Vector3::up()).normalized();
        const float s = std::sin(phase);
        const float lateral =
            sideTwo ? kWeaveAmplitude * s + kWeaveCentre : -kWeaveAmplitude * s - kWeaveCentre;
        phase += kPhaseStep;
        ++c;
        // c is already counted up here, so the first level lays coins 3, 6, 9, 12, 15 and 18 of a
        // batch, six in all.
        if (everyCoin || c % kFirstLevelEvery == 0) {
            if (index >= 0 && index < static_cast<int>(particles.size())) {
                particles[static_cast<size_t>(index)].position =
                    at + back + kCoinLift + right * lateral;
                relaid(index);
                ++laidcount;
            } else if (!reportedShortage) {
                spdlog::error(
                    "coins: coin {} has no particle ({} made); call CreateParticles first", index,
                    particles.size());
                reportedShortage = true;
            }
        }
        // Moves on for skipped coins too, so a batch uses up 20 indices in the first level as
        // well.
        ++index;
        system().setParticles(particles);
        co_await engine::wait::seconds(kCoinStepSeconds);
    }
    // Simulate returns early while this is false, so pickup begins once a first batch is fully
    // laid.
    startcheck = true;
}

void GameCoins::relaid(int i) {
    if (collected.size() != particles.size()) collected.resize(particles.size(), false);
    collected[static_cast<size_t>(i)] = false;
    // A coin laid again while it was still flying stays where it was laid.
    std::erase(animid, i);
}

void GameCoins::SetCoinsFromId(int id, float distfromcenter) {
    startCoroutine(CreateCoins(id, distfromcenter));
}

void GameCoins::Simulate() {
    if (!startcheck) return;
    if (!player) resolvePlayer();
    GameController* gc = GameController::main;

    if (player) {
        const engine::Vector3 body = player->position();
        if (collected.size() != particles.size()) collected.resize(particles.size(), false);
        for (size_t i = 0; i < particles.size(); ++i) {
            if (collected[i]) continue;
            // Squared distances avoid a root; height counts too, which keeps parked coins at y =
            // 1000 out of reach.
            if ((particles[i].position - body).sqrMagnitude() > kPickupSqrDistance) continue;
            // Marked, so the coin pays once even while it is still in reach next frame.
            collected[i] = true;
            if (gc) {
                gc->levelgainedcoins += 1;
                if (gc->_ui) gc->_ui->UpdateCoins();
                if (auto* audio = gc->getComponent<AudioController>()) audio->PlayCoinSOund();
            }
            animid.push_back(static_cast<int>(i));
        }
    }
    system().setParticles(particles);

    // With the player at point 40 the controller lays points 50 to 69 and sets coinslap to 65. At
    // point 70 the batch is behind, so index returns to 0 to reuse its particles, and a coinslap
    // of 0 tells the controller to lay the next one.
    if (Player::currentid >= coinslap + 5) {
        index = 0;
        coinslap = 0;
    }

    // The flight reaches the particle system with the next frame's write-back.
    const engine::Vector3 camForward =
        cam ? cam->transform().forward() : engine::Vector3::forward();
    const engine::Vector3 camRight = cam ? cam->transform().right() : engine::Vector3::right();
    const engine::Vector3 step =
        kFlightRise + camForward * kFlightForward + camRight * kFlightRight;
    // e moves on only when nothing is erased, since an erase shifts the next entry into the same
    // slot.
    for (size_t e = 0; e < animid.size();) {
        const int i = animid[e];
        if (i < 0 || i >= static_cast<int>(particles.size())) {
            animid.erase(animid.begin() + static_cast<std::ptrdiff_t>(e));
            continue;
        }
        auto& p = particles[static_cast<size_t>(i)];
        p.position += step;
        if (p.position.y > kFlightCeiling) {
            p.position = kParked;
            animid.erase(animid.begin() + static_cast<std::ptrdiff_t>(e));
            continue;
        }
        ++e;
    }
}
