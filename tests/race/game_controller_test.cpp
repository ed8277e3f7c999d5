// The race controller: difficulty, placement, the overtake pass, fuel, the bonus timer and the
// level's end, on a straight synthetic road.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/engine.hpp"
#include "race/ai_vehicle.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;

namespace {

// The constructor lets a test write its level as a short list: {0, 12} is mission 0 with 12
// vehicles. The default length of 100000 keeps a level from being completed by accident.
struct LevelOptions {
    LevelOptions(int mission, int vehicleCount = 12, int keyCount = 0,
                 std::vector<bool> overtakers = {}, int levelLength = 100000)
        : missionId(mission),
          vehicles(vehicleCount),
          keys(keyCount),
          canovertake(std::move(overtakers)),
          target(levelLength) {}
    int missionId;
    int vehicles;
    int keys;
    // May be shorter than the number of vehicles. Those past its end keep the component's own
    // default.
    std::vector<bool> canovertake;
    int target;
};

// Each test builds its scene through load(), which may be called several times in a test. `gc`,
// `ui` and `player` are replaced by each load, so vehicles or pages taken from an earlier one must
// not be used afterwards.
class RaceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        // There is no TearDown here, so points left by an earlier test are cleared before the new
        // road is laid.
        Path_Game::UniformPoints.clear();
        for (int i = 0; i < 3000; ++i)
            Path_Game::UniformPoints.push_back({0, 0, 9.0f * static_cast<float>(i)});
        GameController::ResetStatics();
        AIVehicle::AiOvertaking = false;
        Player::currentid = 0;
    }

    // Builds and loads a level scene; the first frame runs every Start.
    void load(const LevelOptions& o) {
        // Level and keys are stored before the scene is built, because the controller's start
        // works out difficulty and key placement from them.
        GameController::setCurrentMissionId(o.missionId);
        GameController::setKeysAvailable(o.keys);
        // A scene of its own for every load, so each build uses these options.
        const std::string name = "Level" + std::to_string(++loads);
        // The options are captured by copy because the registered builder outlives the caller's
        // temporary. `this` is captured so that the builder can fill in the fixture's pointers.
        engine::SceneManager::registerScene(name, [this, o] {
            std::vector<AIVehicle*> vehicles;
            for (int i = 0; i < o.vehicles; ++i) {
                GameObject* v = GameObject::create(fmt::format("v{}", i));
                auto* ai = v->addComponent<AIVehicle>();
                GameObject::create("body", &v->transform());
                GameObject* collectable = GameObject::create("collectable", &v->transform());
                GameObject::create("can", &collectable->transform());
                GameObject::create("key", &collectable->transform());
                ai->collectable = collectable;
                // Guards the index, since the flags list is empty in most levels built here.
                if (static_cast<size_t>(i) < o.canovertake.size())
                    ai->canovertake = o.canovertake[i];
                vehicles.push_back(ai);
            }
            GameObject* g = GameObject::create("GameController");
            gc = g->addComponent<GameController>();
            gc->_vehicles = vehicles;
            gc->missiontargets = {o.target};
            GameObject* u = GameObject::create("UI");
            ui = u->addComponent<UIManager>();
            // Thirteen pages, so that the indices the tests expect to open, 4, 5 and 8, exist.
            for (int i = 0; i < 13; ++i)
                ui->Screens.push_back(GameObject::create("page", &u->transform()));
            gc->_ui = ui;
            GameObject* p = GameObject::create("Player");
            player = p->addComponent<Player>();
            GameObject::create("body", &p->transform());
            gc->_player = player;
        });
        engine::SceneManager::loadScene(name);
        rt.step();
    }

    // Adds each negated flag as 0 or 1.
    int oncomingCount() const {
        int n = 0;
        for (AIVehicle* v : gc->_vehicles) n += !v->IsInPlayerDirection;
        return n;
    }

    TempStore store;
    engine::Runtime rt;
    int loads = 0;
    GameController* gc = nullptr;
    UIManager* ui = nullptr;
    Player* player = nullptr;
};

}  // namespace

// Mission ids count from 0. The rows sit around the changes: respawn drops from 2.0 to 1.3 between
// missions 2 and 3, overtaking starts between 9 and 10, and the road side goes from 1 to 2 and
// back.
TEST_F(RaceFixture, DifficultyAndRoadSideByLevel) {
    struct Case {
        int missionId;
        int side;
        float respawn;
        float opp;
        bool overtaking;
    };
    const Case cases[] = {
        {0, 1, 2.0f, 0.35f, false}, {2, 1, 2.0f, 0.35f, false}, {3, 1, 1.3f, 0.45f, false},
        {5, 1, 1.3f, 0.45f, false}, {6, 2, 1.25f, 0.5f, false}, {9, 2, 1.0f, 0.8f, false},
        {10, 2, 1.0f, 0.8f, true},  {12, 1, 0.75f, 0.8f, true}, {14, 1, 0.75f, 0.8f, true},
    };
    for (const auto& c : cases) {
        // Static, so without this a level that should switch overtaking on could pass on the value
        // left by the row before.
        AIVehicle::AiOvertaking = false;
        load({c.missionId, 0});
        EXPECT_EQ(GameController::currentlevel, c.missionId + 1);
        EXPECT_EQ(GameController::playertrack(), c.side) << "mission " << c.missionId;
        EXPECT_FLOAT_EQ(AIVehicle::respawntimer, c.respawn) << "mission " << c.missionId;
        EXPECT_FLOAT_EQ(AIVehicle::oppspeed, c.opp) << "mission " << c.missionId;
        EXPECT_EQ(AIVehicle::AiOvertaking, c.overtaking) << "mission " << c.missionId;
    }
    // From here no exact values are expected, just a range for each.
    for (int m : {15, 20, 40}) {
        load({m, 0});
        EXPECT_GE(AIVehicle::respawntimer, 0.75f);
        EXPECT_LE(AIVehicle::respawntimer, 1.5f);
        EXPECT_GE(AIVehicle::oppspeed, 0.25f);
        EXPECT_LE(AIVehicle::oppspeed, 0.5f);
    }
}

TEST_F(RaceFixture, RankAfterCompletions) {
    // The rank does not fall by a fixed step: 3 places from the first to the second completion,
    // but 28 over the next eight, or 3.5 each. It is not held at 1 either, as 101 completions give
    // -2.
    const std::pair<int, int> cases[] = {{1, 347}, {2, 344}, {10, 316}, {100, 1}, {101, -2}};
    for (auto [m, rank] : cases) EXPECT_EQ(GameController::RankFor(m), rank) << m;
}

TEST_F(RaceFixture, PlacementSpacingOncomingAndKey) {
    load({0, 12});
    // A set, because the test cares which points are taken and not which vehicle took which. With
    // 12 vehicles they run from 9 to 97 in steps of 8, that is 72 units of road.
    std::set<int> ids;
    for (AIVehicle* v : gc->_vehicles) ids.insert(v->targetid);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(ids.count(8 * i + 9)) << "a vehicle heads for " << 8 * i + 9;
    EXPECT_EQ(oncomingCount(), 0) << "level 1 turns no vehicle oncoming";
    int keys = 0;
    for (AIVehicle* v : gc->_vehicles) keys += v->holdingkey;
    EXPECT_EQ(keys, 1);
    EXPECT_TRUE(gc->setcoinsonpath) << "level 1 has coins";

    load({1, 12});
    EXPECT_EQ(oncomingCount(), 2) << "from level 2 the 6th and 11th placed come towards the player";
}

TEST_F(RaceFixture, KeyOnlyInKeyLevelsAndBelowThreeKeys) {
    struct Case {
        int missionId;
        int keys;
        int expected;
    };
    // Both limits are tried from each side: two keys held still gives one and three gives none,
    // and mission 49 still has a key while 50 has none. Mission 5 is the bonus level, without a
    // key.
    const Case cases[] = {{0, 0, 1}, {0, 2, 1},  {0, 3, 0}, {5, 0, 0} /* level 6 */,
                          {6, 0, 1}, {49, 1, 1}, {50, 0, 0}};
    for (const auto& c : cases) {
        load({c.missionId, 12, c.keys});
        int keys = 0;
        for (AIVehicle* v : gc->_vehicles) keys += v->holdingkey;
        EXPECT_EQ(keys, c.expected) << "mission " << c.missionId << " keys " << c.keys;
    }
}

TEST_F(RaceFixture, KeySkipsAnOvertakerAndWrapsPastTheLastVehicle) {
    // Every vehicle may overtake except vehicle 0: whichever vehicle is picked, the key moves
    // to the next one, and past the last it wraps to vehicle 0.
    std::vector<bool> flags(3, true);
    flags[0] = false;
    for (std::uint32_t seed = 1; seed < 12; ++seed) {
        // Seeded before the load, since the vehicle is picked while the level starts. Eleven seeds
        // vary the pick and keep each run repeatable.
        engine::Random::initState(seed);
        load({0, 3, 0, flags});
        int holder = -1;
        for (int i = 0; i < 3; ++i)
            if (gc->_vehicles[static_cast<size_t>(i)]->holdingkey) holder = i;
        ASSERT_GE(holder, 0);
        EXPECT_NE(holder, 1) << "vehicle 1 could only get the key from vehicle 0, which keeps it";
    }
}

TEST_F(RaceFixture, OvertakePassPaysAndRecyclesInItsWindow) {
    load({0, 1});
    gc->StartPlay();
    AIVehicle* v = gc->_vehicles[0];
    // Sets the tank and remembers the value in one go. At 95 the 10 gained would make 105, so the
    // cap of 100 applies first and then one frame's use comes off, about 0.04 at 60 frames per
    // second.
    float fuelBefore = gc->availablefuel = 95;
    int m2 = GameController::M2_OvertakeCount();
    // The player is 3 points past the vehicle: an overtake, no recycling yet.
    v->IsInPlayerDirection = true;
    v->SetOnPoint(200);
    v->overtaken = false;
    // Counted from targetid and not from the 200 above, because the vehicle heads for a point
    // beyond the one it is set on.
    Player::currentid = v->targetid + 3;
    gc->counter = 1;  // the pass runs on this frame
    // Update is called directly, so one pass of the controller runs and no other component moves
    // the vehicle or the player in between.
    gc->Update();
    EXPECT_TRUE(v->overtaken);
    EXPECT_EQ(GameController::overtakevehiclecount, 1);
    EXPECT_EQ(gc->levelgainedcoins, 10);
    EXPECT_FLOAT_EQ(gc->availablefuel,
                    std::min(100.0f, fuelBefore + 10) - 2.5f * engine::Time::deltaTime());
    EXPECT_EQ(GameController::M2_OvertakeCount(), m2 + 1);

    struct Case {
        int behind;
        bool running;
        bool recycled;
    };
    // A vehicle is recycled from 5 to 49 points behind the player, both included, and just while
    // it is running. 4 and 50 lie right outside the window, and 20 lies inside it with the vehicle
    // stopped.
    const Case cases[] = {
        {4, true, false}, {5, true, true}, {49, true, true}, {50, true, false}, {20, false, false}};
    for (const auto& c : cases) {
        // Puts the vehicle back on the road at a known point, since the case before may have sent
        // it ahead of the player.
        v->SetOnPoint(500);
        v->isrunning = c.running;
        int before = v->targetid;
        Player::currentid = before + c.behind;
        gc->counter = 1;
        gc->Update();
        bool moved = v->targetid != before;
        EXPECT_EQ(moved, c.recycled) << c.behind << " behind, running " << c.running;
        if (c.recycled) {
            EXPECT_EQ(v->targetid, Player::currentid + 61) << "even index: 60 ahead";
        }
    }
}

// Each same-direction vehicle's neighbours after the pass: the nearest same-direction vehicle
// ahead of its body within 60 units, the nearest within 60 units (not vehicle 0), and the
// squared distance of the nearest oncoming vehicle ahead, capped at 100000; equal distances go
// to the lower index. A level's traffic is looked through one by one and a larger crowd through
// the grid: both must find these, including on ties.
TEST_F(RaceFixture, OvertakePassFindsTheNearestNeighboursWithAndWithoutTheGrid) {
    // One count below the limit and one above it, so both search methods face the same
    // expectations.
    for (const int count : {GameController::kScanUpTo - 4, GameController::kScanUpTo + 40}) {
        SCOPED_TRACE(count);
        load({5, count});
        gc->AIActivate(false);  // nothing moves and nothing is recycled
        // Puts the player far behind the whole crowd, so the pass pays for no overtakes and leaves
        // the positions alone.
        Player::currentid = -100000;
        // Seeded with the count, so a failure repeats with the same crowd.
        std::mt19937 rng(static_cast<std::uint32_t>(count));
        std::uniform_real_distribution<float> lane(-8, 8), along(0, 700), yaw(-40, 40);
        std::vector<engine::Vector3> at;
        for (size_t i = 0; i < gc->_vehicles.size(); ++i) {
            AIVehicle* v = gc->_vehicles[i];
            // Every fifth vehicle mirrors the one before across the road's middle, and the
            // one before that drives on the middle: neighbours at equal distances.
            engine::Vector3 p{lane(rng), 0, along(rng)};
            if (i % 5 == 2) p.x = 0;
            // With vehicle 2 at x = 0 and vehicle 3 at x = 5, vehicle 4 gets x = -5 and the same
            // z, so 3 and 4 are equally far from 2. The index is at least 4 here, so the list is
            // never empty.
            if (i % 5 == 4) p = {-at.back().x, 0, at.back().z};
            at.push_back(p);
            v->transform().localPosition = p;
            v->IsInPlayerDirection = rng() % 4 != 0;
            v->transform().localRotation =
                engine::Quaternion::euler(0, v->IsInPlayerDirection ? 0.0f : 180.0f, 0);
            // The body is turned up to 40 degrees away from the vehicle's own heading. Ahead of
            // the body and ahead of the vehicle then differ, and mixing up the two directions
            // shows.
            v->localcar->localRotation = engine::Quaternion::euler(0, yaw(rng), 0);
        }
        gc->counter = 1;  // the pass runs on this frame
        gc->Update();

        const int n = static_cast<int>(at.size());
        // Works out the expected neighbours by comparing all pairs, independently of the
        // controller's own search.
        for (int id = 0; id < n; ++id) {
            AIVehicle* v = gc->_vehicles[static_cast<size_t>(id)];
            if (!v->IsInPlayerDirection) continue;
            const engine::Vector3 body = v->localcar->forward(), own = v->transform().forward();
            int front = -1, near = -1;
            float frontD = 0, nearD = 0, oncoming = 100000;
            for (int j = 0; j < n; ++j) {
                if (j == id) continue;
                const engine::Vector3 r = at[static_cast<size_t>(j)] - at[static_cast<size_t>(id)];
                const float d = r.sqrMagnitude();
                if (!gc->_vehicles[static_cast<size_t>(j)]->IsInPlayerDirection) {
                    // Oncoming traffic is judged by the vehicle's heading, not its body's, and has
                    // no 60 unit limit, just the starting value of 100000 as cap. The strict
                    // comparison leaves a tie with the lower index.
                    if (engine::Vector3::dot(r, own) > 0 && d < oncoming) oncoming = d;
                    continue;
                }
                // Distances stay squared, so 60 units is 3600, and a vehicle at exactly that
                // distance does not count.
                if (d >= 3600) continue;
                if (engine::Vector3::dot(r, body) > 0 && (front < 0 || d < frontD)) {
                    front = j;
                    frontD = d;
                }
                // Unlike the front neighbour, the nearest may be beside or behind.
                if (near < 0 || d < nearD) {
                    near = j;
                    nearD = d;
                }
            }
            EXPECT_EQ(v->oppositevehicle,
                      front >= 0 ? gc->_vehicles[static_cast<size_t>(front)] : nullptr)
                << "vehicle " << id;
            // If the nearest is vehicle 0 the result is null. The next nearest does not take its
            // place.
            EXPECT_EQ(v->nearestvehicle,
                      near >= 1 ? gc->_vehicles[static_cast<size_t>(near)] : nullptr)
                << "vehicle " << id;
            EXPECT_EQ(v->opprevvehicledist, oncoming) << "vehicle " << id;
            // 5000 is a squared distance too, roughly 70.7 units of free road. With no oncoming
            // vehicle ahead the cap of 100000 counts as ready.
            EXPECT_EQ(v->overtakeready, oncoming > 5000) << "vehicle " << id;
        }
    }
}

TEST_F(RaceFixture, FuelRunsOutAfterFortySecondsWithoutOvertakes) {
    load({3, 0});
    gc->StartPlay();
    int frames = 0;
    // The frame limit ends the loop if the fuel never runs out, and the count check below then
    // fails.
    while (!gc->isfailed && frames < 5000) {
        rt.step();
        ++frames;
    }
    // A full tank of 100 at 2.5 per second lasts 40 s, which is 2400 frames at 60 per second. Two
    // frames are allowed for rounding.
    EXPECT_NEAR(frames, 2400, 2);
    EXPECT_EQ(UIManager::statuscheck, 2);
    rt.run(61);
    EXPECT_EQ(ui->currentscreen, 5) << "the fail page opens 1 s later";
}

TEST_F(RaceFixture, BonusLevelTimerLabelAndEnd) {
    load({5, 0});
    EXPECT_TRUE(GameController::isbonuslevel);
    EXPECT_TRUE(gc->setcoinsonpath);
    gc->StartPlay();
    rt.step();
    EXPECT_EQ(ui->bonusLabel, "00:30");
    rt.run(60 * 10);
    EXPECT_EQ(ui->bonusLabel, "00:20");
    // Read before the timer ends, because completing a normal level would change it.
    int rank = GameController::Rank();
    // Together with the frames above this makes 1801, one more than the 30 s of the timer.
    rt.run(60 * 20);
    EXPECT_TRUE(gc->bonuscomplete);
    EXPECT_EQ(GameController::CurrentMissionId(), 6);
    EXPECT_EQ(GameController::Rank(), rank) << "a bonus level leaves the rank alone";
    rt.run(125);
    EXPECT_EQ(ui->currentscreen, 4);
}

TEST_F(RaceFixture, ReachingTheTargetCompletesTheLevel) {
    struct Case {
        int keys;
        int page;
    };
    // Three held keys lead to page 8 after the win instead of page 4.
    for (const Case c : {Case{0, 4}, Case{3, 8}}) {
        load({0, 0, c.keys, {}, 50});
        gc->StartPlay();
        // Written directly instead of driving there: the target is 50, so reaching it exactly is
        // already enough.
        GameController::distancetravelled = 50;
        rt.step();
        EXPECT_TRUE(gc->islevelcomplete);
        EXPECT_EQ(GameController::CurrentMissionId(), 1);
        EXPECT_EQ(GameController::Rank(), 347);
        EXPECT_EQ(GameController::M3_LevelCompleteCount(), 1);
        rt.run(61);
        EXPECT_EQ(ui->currentscreen, c.page) << "keys " << c.keys;
        // The count carries over to the next load, where the check for exactly 1 would otherwise
        // find 2.
        GameController::setM3_LevelCompleteCount(0);
    }
}

TEST_F(RaceFixture, RespawnPoolSendsOncomingTrafficEveryOtherFrame) {
    load({0, 4});
    gc->StartPlay();
    AIVehicle* v = gc->_vehicles[1];
    // Turned by hand, since level 1 places no oncoming vehicle. The expected multiplier at the end
    // is the one for oncoming traffic.
    v->IsInPlayerDirection = false;
    gc->ReSpawnAIVehicle(1);
    EXPECT_FALSE(v->isrunning);
    ASSERT_EQ(AIVehicle::respawnpool.size(), 1u);
    gc->respawncounter = 0.5f;
    // The counter runs only on every second frame, by one step each: 0.5 s takes ~60 frames.
    int frames = 0;
    // 0.5 s is 30 steps at 60 per second, and one step on every second frame makes 60 frames. The
    // limit of 200 ends the loop if the pool never empties.
    while (!AIVehicle::respawnpool.empty() && frames < 200) {
        rt.step();
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 2);
    EXPECT_TRUE(v->isrunning);
    EXPECT_FLOAT_EQ(v->multiplier, AIVehicle::oppspeed);
}
