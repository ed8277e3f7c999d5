// The race controller's per-level flow: difficulty, placement, the per-frame step and the
// level's end.
#include "race/game_controller.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "framework/plugin_manager.hpp"
#include "presentation/audio_controller.hpp"
#include "presentation/r_effects.hpp"
#include "presentation/r_ui_tweener.hpp"
#include "race/ai_track2.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/game_coins.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

namespace {
// No multiple of 6 is listed, so Start places no key in a bonus level.
constexpr int kKeyLevels[] = {1,  2,  3,  4,  5,  7,  11, 13, 14, 15, 16, 17,
                              21, 22, 23, 27, 29, 31, 33, 34, 38, 41, 45, 50};

AudioController* audioOf(GameController* gc) {
    return gc->getComponent<AudioController>();
}
}  // namespace

// invoke finds its method by the text registered here, so each string must match the one passed to
// invoke later.
GameController::GameController() {
    registerCall<&GameController::ShowFailUi>("ShowFailUi");
    registerCall<&GameController::ShowLevelComplete>("ShowLevelComplete");
}

bool GameController::IsKeyLevel(int level) {
    return std::find(std::begin(kKeyLevels), std::end(kKeyLevels), level) != std::end(kKeyLevels);
}

// Sets values shared by all traffic. Above level 15 they are drawn at random on each call, so two
// runs of level 20 can differ.
void GameController::ApplyDifficulty(int level) {
    if (level <= 3) {
        AIVehicle::respawntimer = 2.0f;
        AIVehicle::oppspeed = 0.35f;
    } else if (level <= 6) {
        AIVehicle::respawntimer = 1.3f;
        AIVehicle::oppspeed = 0.45f;
    } else if (level <= 9) {
        AIVehicle::respawntimer = 1.25f;
        AIVehicle::oppspeed = 0.5f;
    } else if (level <= 12) {
        AIVehicle::respawntimer = 1.0f;
        AIVehicle::oppspeed = 0.8f;
    } else if (level <= 15) {
        AIVehicle::respawntimer = 0.75f;
        AIVehicle::oppspeed = 0.8f;
    } else {
        AIVehicle::respawntimer = engine::Random::range(0.75f, 1.5f);
        AIVehicle::oppspeed = engine::Random::range(0.25f, 0.5f);
    }
    // Traffic overtakes from level 11 on; nothing turns it off again.
    if (level >= 11) AIVehicle::AiOvertaking = true;
}

// Mission id 0 gives 351, 50 gives 176 and 100 gives 1: the rank falls by 3.5 for each mission,
// with the fraction cut off.
int GameController::RankFor(int m) {
    float r = (1.0f - static_cast<float>(m) / 100.0f) * 350.0f + 1.0f;
    return static_cast<int>(r);  // towards zero
}

// Without a target list a level is 1000 long. With three targets, ids 0, 1 and 2 pick their own
// entry and id 7 is held at 2.
int GameController::CurrentLevelTarget() const {
    if (missiontargets.empty()) return 1000;
    int id = CurrentMissionId();
    // Past the last level the game keeps going with the last level's length.
    size_t i = static_cast<size_t>(std::clamp(id, 0, static_cast<int>(missiontargets.size()) - 1));
    return missiontargets[i];
}

void GameController::Awake() {
    main = this;
    currentlevel = CurrentMissionId() + 1;
    // The track changes every six levels: ids 0 to 5 give 1, ids 6 to 11 give 2, ids 12 to 17 give
    // 1 again.
    setplayertrack((CurrentMissionId() / 6) % 2 == 1 ? 2 : 1);
    ApplyDifficulty(currentlevel);
}

void GameController::OnDestroy() {
    // Clears main only if it still points here, so a newer controller that has already run Awake
    // stays registered.
    if (main == this) main = nullptr;
}

void GameController::Start() {
    // vehlen is a byte, so the count stops at 255; a plain cast of 256 would give 0.
    vehlen = static_cast<std::uint8_t>(std::min<size_t>(_vehicles.size(), 255));
    overtakevehiclecount = 0;
    distancetravelled = 0;
    if (_ui && _ui->IngameMissions)
        _ui->IngameMissions->text = std::to_string(overtakevehiclecount);
    availablefuel = 100;
    if (auto* audio = audioOf(this)) audio->PlayClip("menu");
    levelgainedcoins = 0;
    // The pool belongs to the class and outlives this controller, so entries left from an earlier
    // level must go before traffic is placed.
    AIVehicle::respawnpool.clear();
    respawncounter = 0.25f;

    // Ids count from 0: id 5 is level 6, the first bonus level, and every sixth level after it is
    // one too.
    if ((CurrentMissionId() + 1) % 6 != 0) {
        if (_ui) _ui->SetBonusText("");
        isbonuslevel = false;
    } else {
        bonuscomplete = false;
        isbonuslevel = true;
        bonusleveltimer = 30;
        setcoinsonpath = true;
        if (_ui) _ui->BonusLevelStripOff();
    }

    if (currentlevel == 1) setcoinsonpath = true;
    if (setcoinsonpath && _gamecoins) _gamecoins->CreateParticles(50);

    // Traffic placement: vehicles go out in a rotating order starting at a random one, 8 points
    // apart; from level 2 two of them (the 6th and 11th placed) come towards the player.
    const int n = static_cast<int>(_vehicles.size());
    if (n > 0) {
        int a = n > 1 ? engine::Random::range(0, n - 1) : 0;
        int b = engine::Random::range(2, 4);
        for (int i = 0; i < n; ++i) {
            AIVehicle* va = _vehicles[static_cast<size_t>(a)];
            if (currentlevel >= 2 && (i == 5 || i == 10)) va->IsInPlayerDirection = false;
            va->SetOnPoint(8 * i + 8);
            if (i == b - 1 && KeysAvailable() <= 2 && IsKeyLevel(currentlevel)) {
                // The key skips a vehicle that may overtake (it would pull away from the
                // player); past the last vehicle it goes to the first.
                AIVehicle* carrier =
                    va->canovertake ? _vehicles[static_cast<size_t>((a + 1) % n)] : va;
                carrier->ShowKey();
            }
            a = a + 1 >= n ? 0 : a + 1;
        }
    }
    for (size_t i = 0; i < _track2vehicles.size(); ++i)
        _track2vehicles[i]->SetOnPoint(20 * static_cast<int>(i));

    if (_ui) _ui->UpdateCoins();
    if (auto* hub = PluginManager::Instance) {
        hub->RequestRewardedVideoAd();
        hub->ShowBanner(BannerType::MiniBanner, BannerPosition::Bottom);
    }
}

// The two flags must be clear for driving: NormalLevelStep returns at once while islevelcomplete
// is set, and burns no fuel while isfailed is.
void GameController::StartPlay() {
    if (_player) _player->StartRunning();
    AITrack2::isrunning = true;
    islevelcomplete = false;
    isfailed = false;
    if (auto* audio = audioOf(this)) audio->PlayClip("gameplay");
    if (auto* hub = PluginManager::Instance) hub->RequestInterstitial();
}

void GameController::AIActivate(bool isrun) {
    for (size_t i = 0; i < vehlen && i < _vehicles.size(); ++i) _vehicles[i]->isrunning = isrun;
}

void GameController::OnApplicationPause(bool paused) {
    // A paused app can be ended by the platform without another call, so stored values are written
    // now.
    if (paused) engine::Prefs::save();
}

// Traffic simulates first, then the searches read its positions, then come the coins, and the
// level step is last, so fuel gained by an overtake counts before this frame's burn.
void GameController::Update() {
    if (ispaused) return;
    for (size_t i = 0; i < vehlen && i < _vehicles.size(); ++i) _vehicles[i]->Simulate();
    for (AITrack2* t : _track2vehicles) t->Simulate();

    // The pass over the traffic runs on every second frame. counter2 keeps growing while the front
    // check is off, so the search need not wait once it is switched on.
    ++counter;
    ++counter2;
    if (counter >= 2) {
        counter = 0;
        AIRespawnerUpdate();
        OvertakePass();
    }
    if (activatefrontcheck && counter2 >= 2) {
        counter2 = 0;
        FrontVehicleSearch();
    }

    if (_gamecoins) {
        _gamecoins->Simulate();
        // A coinslap of 0 means the next batch is due. It gets a new value in the same step, so
        // one batch is started, not one a frame while the coroutine runs.
        if (setcoinsonpath && _gamecoins->coinslap == 0) {
            _gamecoins->startCoroutine(_gamecoins->CreateCoins(Player::currentid + 10, -2.5f));
            _gamecoins->coinslap = Player::currentid + 25;
        }
    }

    if (isbonuslevel) {
        BonusLevelStep();
    } else {
        NormalLevelStep();
    }
}

namespace {
// The offsets of n vehicles from p: their squared lengths and dot products with f and with g,
// by the same operations in the same order as Vector3's. No array overlaps another, so the
// compiler works out several vehicles at once.
void offsetsFrom(int n, const float* __restrict xs, const float* __restrict ys,
                 const float* __restrict zs, engine::Vector3 p, engine::Vector3 f,
                 engine::Vector3 g, float* __restrict dist, float* __restrict alongF,
                 float* __restrict alongG) {
    const float px = p.x, py = p.y, pz = p.z;
    const float fx = f.x, fy = f.y, fz = f.z, gx = g.x, gy = g.y, gz = g.z;
    for (int i = 0; i < n; ++i) {
        // Offsets run from p to the vehicle, so a positive dot product means in front: offset (0,
        // 0, 10) with forward (0, 0, 1) gives 10. The scan uses just the sign.
        const float rx = xs[i] - px, ry = ys[i] - py, rz = zs[i] - pz;
        dist[i] = rx * rx + ry * ry + rz * rz;
        alongF[i] = rx * fx + ry * fy + rz * fz;
        alongG[i] = rx * gx + ry * gy + rz * gz;
    }
}
}  // namespace

// For each vehicle: pay an overtake and send it ahead if the player has left it behind, then, if
// it drives in the player's direction, find the vehicles around it. The work arrays are members,
// so their memory is kept between passes.
void GameController::OvertakePass() {
    const int n = std::min<int>(vehlen, static_cast<int>(_vehicles.size()));
    // A level's few dozen vehicles are cheaper to look through one by one than to file in the
    // grid; larger crowds use the grid, so the pass stays linear in the traffic.
    const bool useGrid = n > kScanUpTo;
    if (useGrid) neighbours_.reset(n);
    passPositions_.resize(static_cast<size_t>(n));
    if (!useGrid) {
        // These arrays have one slot per vehicle and are sized before the loops, so the raw
        // pointers taken from them later stay valid.
        for (auto* v :
             {&passX_, &passY_, &passZ_, &scanDistance_, &scanAheadOfBody_, &scanAheadOfOwn_})
            v->resize(static_cast<size_t>(n));
        passSame_.resize(static_cast<size_t>(n));
    }
    // A change of a vehicle's place or direction during the pass must go through here, so that
    // passPositions_ and the grid or the scan arrays agree.
    const auto placeAt = [&](int i, engine::Vector3 p) {
        const auto k = static_cast<size_t>(i);
        passPositions_[k] = p;
        if (useGrid) {
            neighbours_.place(i, p);
        } else {
            passX_[k] = p.x;
            passY_[k] = p.y;
            passZ_[k] = p.z;
            passSame_[k] = _vehicles[k]->IsInPlayerDirection;
        }
    };
    for (int i = 0; i < n; ++i)
        placeAt(i, _vehicles[static_cast<size_t>(i)]->transform().position());
    for (int id = 0; id < n; ++id) {
        AIVehicle* v = _vehicles[static_cast<size_t>(id)];
        // Positive when the player has passed the vehicle's point: player at 40, vehicle at 33,
        // diff 7.
        int diff = Player::currentid - v->targetid;
        v->diff = diff;
        if (diff > 0) {
            // The overtaken flag makes the vehicle pay once, however many passes see it behind,
            // until the flag is cleared.
            if (v->IsInPlayerDirection && !v->overtaken) {
                v->overtaken = true;
                ++overtakevehiclecount;
                if (_ui && _ui->IngameMissions)
                    _ui->IngameMissions->text = std::to_string(overtakevehiclecount);
                if (REffects::main) REffects::main->OvertakeBonus();
                availablefuel = std::min(availablefuel + 10.0f, 100.0f);
                levelgainedcoins += 10;
                if (_ui) _ui->UpdateCoins();
                setM2_OvertakeCount(engine::mathf::saturatingAdd(M2_OvertakeCount(), 1));
                if (auto* audio = audioOf(this)) audio->PlayVehiclePassCoins();
                if (_ui && _ui->fueltank)
                    if (auto* tw = _ui->fueltank->getComponent<RUITweener>()) tw->AnimateSet();
                if (--appriccounter <= 0) {
                    if (REffects::main) REffects::main->ShowAppreciation();
                    appriccounter = engine::Random::range(1, 4);
                }
                if (overtakevehiclecount % 3 == 0 && REffects::main)
                    REffects::main->DropCoinsInPiggy();
                if (_ui && _ui->isonhelp && currentlevel == 1 && overtakevehiclecount >= 3)
                    _ui->RemoveHelp();
            }
            // From 5 points back the vehicle is moved on; beyond 49, or when it is not running,
            // this pass does not send it ahead.
            if (diff >= 5 && diff <= 49 && v->isrunning) {
                // Direction is set before the respawn, which reads it: even indices go ahead in
                // the player's direction, odd ones wait in the pool as oncoming traffic.
                v->IsInPlayerDirection = id % 2 == 0;
                ReSpawnAIVehicle(id);
                // Later vehicles of this pass see it where it was sent.
                placeAt(id, v->transform().position());
            }
        }
        // Oncoming vehicles get no search; this pass leaves their neighbour fields with their
        // earlier values.
        if (!v->IsInPlayerDirection) continue;

        // Neighbours of a same-direction vehicle, on squared distances.
        v->oppositevehicle = nullptr;
        v->nearestvehicle = nullptr;
        // An index of -1 means none found. With no oncoming vehicle the 100000 stands, which is
        // above 5000, so overtakeready becomes true.
        float frontBest = 100000, nearBest = 100000, oncomingBest = 100000;
        int frontIdx = -1, nearIdx = -1;
        const engine::Vector3 vp = passPositions_[static_cast<size_t>(id)];
        // The body has a heading of its own: what lies ahead is judged by the body's forward, and
        // oncoming traffic by the vehicle's.
        const engine::Vector3 bodyForward =
            v->localcar ? v->localcar->forward() : v->transform().forward();
        const engine::Vector3 ownForward = v->transform().forward();
        // Every neighbour that counts is closer than the grid's cell size, so with the grid
        // only the cells around the vehicle are searched. Equal distances go to the lower
        // index whatever the order the neighbours are met in, as a scan in index order would
        // pick.
        const auto closer = [](float d, int i, float best, int bestIdx) {
            return d < best || (d == best && bestIdx >= 0 && i < bestIdx);
        };
        int oncomingIdx = -1;
        // Vehicle i at squared distance d, with the offset's dot products with the body's and
        // the vehicle's own forward.
        const auto meet = [&](int i, float d, float aheadOfBody, float aheadOfOwn) {
            // Its own distance is 0 and would win the nearest search.
            if (i == id) return;
            if (_vehicles[static_cast<size_t>(i)]->IsInPlayerDirection) {
                // 3600 is 60 units squared: a vehicle 50 units away (2500) counts, one at 60 does
                // not.
                if (d < 3600) {
                    if (aheadOfBody > 0 && closer(d, i, frontBest, frontIdx)) {
                        frontIdx = i;
                        frontBest = d;
                    }
                    if (closer(d, i, nearBest, nearIdx)) {
                        nearIdx = i;
                        nearBest = d;
                    }
                }
            } else if (aheadOfOwn > 0 && closer(d, i, oncomingBest, oncomingIdx)) {
                oncomingIdx = i;
                oncomingBest = d;
            }
        };
        if (useGrid) {
            neighbours_.forEachNear(vp, [&](int i) {
                const engine::Vector3 r = passPositions_[static_cast<size_t>(i)] - vp;
                meet(i, r.sqrMagnitude(), engine::Vector3::dot(r, bodyForward),
                     engine::Vector3::dot(r, ownForward));
            });
        } else {
            // The offsets to every vehicle first, then the picks in index order: a pick made
            // earlier in the scan has the lower index, so only a strictly closer one replaces it.
            offsetsFrom(n, passX_.data(), passY_.data(), passZ_.data(), vp, bodyForward, ownForward,
                        scanDistance_.data(), scanAheadOfBody_.data(), scanAheadOfOwn_.data());
            const char* const same = passSame_.data();
            const float* const dist = scanDistance_.data();
            const float* const aheadOfBody = scanAheadOfBody_.data();
            const float* const aheadOfOwn = scanAheadOfOwn_.data();
            for (int i = 0; i < n; ++i) {
                if (i == id) continue;
                const float d = dist[i];
                if (same[i]) {
                    if (d < 3600) {
                        if (aheadOfBody[i] > 0 && d < frontBest) {
                            frontIdx = i;
                            frontBest = d;
                        }
                        if (d < nearBest) {
                            nearIdx = i;
                            nearBest = d;
                        }
                    }
                } else if (aheadOfOwn[i] > 0 && d < oncomingBest) {
                    oncomingBest = d;
                }
            }
        }
        if (frontIdx >= 0) v->oppositevehicle = _vehicles[static_cast<size_t>(frontIdx)];
        // Index 0 is never recorded as the nearest vehicle (it can be the one ahead).
        if (nearIdx >= 1) v->nearestvehicle = _vehicles[static_cast<size_t>(nearIdx)];
        v->opprevvehicledist = oncomingBest;
        // 5000 is about 70.7 units squared: an oncoming vehicle at 70 (4900) holds the overtaking
        // back, one at 71 (5041) allows it.
        v->overtakeready = oncomingBest > 5000;
    }
}

// Looks up to 100 units ahead (10000 squared) for same-direction traffic. With none found,
// oppvehicle keeps its last target.
void GameController::FrontVehicleSearch() {
    if (!_player) return;
    float best = 10000;
    int idx = -1;
    const engine::Vector3 pp = _player->transform().position();
    const engine::Vector3 pf = _player->transform().forward();
    const int n = std::min<int>(vehlen, static_cast<int>(_vehicles.size()));
    for (int i = 0; i < n; ++i) {
        AIVehicle* v = _vehicles[static_cast<size_t>(i)];
        if (!v->IsInPlayerDirection) continue;
        engine::Vector3 r = v->transform().position() - pp;
        engine::Vector3 u = r.normalized();
        float d = r.sqrMagnitude();
        if (engine::Vector3::dot(pf, u) > 0 && d < best) {
            idx = i;
            best = d;
        }
    }
    if (idx >= 0) _player->oppvehicle = &_vehicles[static_cast<size_t>(idx)]->transform();
}

// A same-direction vehicle goes out at once, 60 points ahead of the player; an oncoming one waits
// in the pool for AIRespawnerUpdate.
void GameController::ReSpawnAIVehicle(int id) {
    if (id < 0 || id >= static_cast<int>(_vehicles.size())) return;
    AIVehicle* v = _vehicles[static_cast<size_t>(id)];
    if (v->IsInPlayerDirection) {
        v->SetOnPoint(Player::currentid + 60);
        v->SetPlayerDirSpeed();
    } else {
        AIVehicle::AddToRespawnPool(v);
        // Starts the countdown only when it is not running, so a second arrival does not lengthen
        // the wait of the first.
        if (respawncounter <= 0) respawncounter = AIVehicle::respawntimer;
    }
}

void GameController::ReSpawnAIVehicle(AIVehicle* vehicle) {
    if (vehicle) vehicle->SetOnPoint(Player::currentid + 40);
}

// A respawncounter below zero means idle. On the step that brings it to zero or less one random
// vehicle goes out; with an empty pool nothing happens until ReSpawnAIVehicle restarts the
// countdown.
void GameController::AIRespawnerUpdate() {
    if (respawncounter < 0) return;
    respawncounter -= engine::Time::deltaTime();
    if (respawncounter > 0) return;
    auto& pool = AIVehicle::respawnpool;
    if (pool.empty()) return;
    int size = static_cast<int>(pool.size());
    int k = size > 1 ? engine::Random::range(0, size - 1) : 0;
    AIVehicle* v = pool[static_cast<size_t>(k)];
    v->SetOnPoint(Player::currentid + 60);
    v->SetOppDirectionSpeed();
    pool.erase(pool.begin() + k);
    // Runs again while others wait, so they leave the pool one by one.
    if (!pool.empty()) respawncounter = AIVehicle::respawntimer;
}

void GameController::NormalLevelStep() {
    if (islevelcomplete || !_player || !_player->running) return;
    const int target = CurrentLevelTarget();
    if (distancetravelled >= static_cast<float>(target)) {
        Cameraa::StopFollow();
        _player->ContinueAfterComplete();
        // The id moves on before it is read for the rank, so finishing the first level gives m = 1
        // and rank 347. currentlevel still holds the level just driven.
        setCurrentMissionId(CurrentMissionId() + 1);
        const int m = CurrentMissionId();
        if (_ui && _ui->winningparticles) _ui->winningparticles->setActive(true);
        setRank(RankFor(m));
        spdlog::info("Current Mission Id:{}", m);
        invoke("ShowLevelComplete", 1.0f);
        islevelcomplete = true;
        setM3_LevelCompleteCount(engine::mathf::saturatingAdd(M3_LevelCompleteCount(), 1));
        if (auto* hub = PluginManager::Instance)
            hub->SetReachedPage("LC_page_L_" + std::to_string(m));
        return;
    }
    if (!isfailed) {
        // A full tank of 100 lasts 40 seconds at 2.5 a second; the 10 from an overtake gives 4
        // more.
        availablefuel -= 2.5f * engine::Time::deltaTime();
        if (availablefuel <= 0) {
            UIManager::statuscheck = 2;
            // Set together with the call, so CallFuelUp is not repeated next frame and
            // CollisionDetector ignores a later crash.
            isfailed = true;
            CallFuelUp();
        }
    }
    if (_ui) {
        _ui->SetProgress(distancetravelled / static_cast<float>(target));
        _ui->SetFuelProgress(availablefuel / 100.0f);
    }
}

void GameController::BonusLevelStep() {
    if (_player && _player->running) {
        // The clamp keeps the timer from going below 0, so the label ends at 00:00 and secs stays
        // within 0 to 30.
        bonusleveltimer = std::clamp(bonusleveltimer - engine::Time::deltaTime(), 0.0f, 30.0f);
        int secs = static_cast<int>(std::lround(bonusleveltimer));
        char label[16];
        std::snprintf(label, sizeof label, "00:%02d", secs);
        if (_ui) _ui->SetBonusText(label);
    }
    if (bonusleveltimer <= 0 && !islevelcomplete) {
        islevelcomplete = true;
        Cameraa::StopFollow();
        if (_player) _player->ContinueAfterComplete();
    }
    // Reached by the timer or by a crash, where CollisionDetector sets islevelcomplete.
    // bonuscomplete lets the mission id advance once per level.
    if (islevelcomplete && !bonuscomplete) {
        setCurrentMissionId(CurrentMissionId() + 1);
        invoke("ShowLevelComplete", 2.0f);
        islevelcomplete = false;
        bonuscomplete = true;
    }
}

// The player is stopped at once and the fail page follows a second later through invoke.
void GameController::CallFuelUp() {
    if (currentlevel == 1 && _ui) _ui->RemoveHelp();
    Cameraa::id = -1;
    if (_player) _player->StopRunning();
    invoke("ShowFailUi", 1.0f);
}

void GameController::ShowFailUi() {
    if (!_ui) return;
    if (currentlevel == 1) _ui->RemoveHelp();
    _ui->ShowScreen(5);
}

void GameController::ShowLevelComplete() {
    if (currentlevel == 1 && _ui) _ui->RemoveHelp();
    UIManager::statuscheck = 1;
    if (auto* audio = audioOf(this)) audio->StopSource();
    if (_ui) _ui->ShowScreen(KeysAvailable() < 3 ? 4 : 8);
}

// This method itself leaves fuel, distance and the coin total as they are; Start is where they get
// their opening values.
void GameController::ResetAll() {
    if (_player) _player->Reset();
    for (AIVehicle* v : _vehicles) v->Reset();
    islevelcomplete = false;
    isfailed = false;
}

void GameController::RevertKeyCOllected() {
    if (iskeycollected) setKeysAvailable(KeysAvailable() - 1);
}

// isfailed is not cleared here, and while it is set NormalLevelStep burns no fuel.
void GameController::RefillFuel() {
    availablefuel = 100;
}
