// Roadside dressing: themes, laying and recycling the pieces, the start and finish markers, and
// the small scenery helpers (random variant, blinking part, the flying icon's motion record).
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "race/game_controller.hpp"
#include "race/m_obj.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "race/randamizer.hpp"
#include "race/re_use_pooler.hpp"
#include "race/vehicle_cyron.hpp"
#include "tests/race/straight_road.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;
using engine::Vector3;

namespace {

using namespace straight_road;

// Twice the 200 points over which pieces are laid, so a piece can jump ahead without wrapping.
// Valid indices are 0 to 399.
constexpr int kRoadsidePoints = 400;

// All four colours differ, so applying the wrong theme, or swapping fog and sky, fails a
// comparison.
const engine::Color kFog0{0.1f, 0.2f, 0.3f, 1}, kFog1{0.6f, 0.5f, 0.4f, 1};
const engine::Color kSky0{0.9f, 0.8f, 0.7f, 1}, kSky1{0.2f, 0.1f, 0.0f, 1};

// Shared setup for the road tests. A test builds a pool with makePool, and a controller first if
// it needs one, then either steps the runtime so the pool starts by itself, or disables the pool
// and calls its methods directly with chosen arguments. The road, the theme counters, the player
// position and the controller pointer are static and outlive a test, so they are set here before
// each one.
class RoadsideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Path_Game::UniformPoints = straightRoad(kRoadsidePoints);
        // The theme depends on how many scene starts were counted before, so both values must
        // start at 0 for the expected sequence to hold.
        ReUsePooler::themeno = 0;
        ReUsePooler::themechangecounter = 0;
        Player::currentid = 0;
        GameController::ResetStatics();
        savedFog = engine::RenderSettings::fogColor;
    }
    void TearDown() override {
        Path_Game::UniformPoints.clear();
        engine::RenderSettings::fogColor = savedFog;
        // The pointer is static while the controller belongs to this test, so it must not be
        // carried into the next one.
        GameController::main = nullptr;
    }

    // A pool as a scene sets it up: two theme templates, fog and sky colours, a camera and
    // the two markers (hidden until the race places them).
    ReUsePooler* makePool() {
        auto* pool = GameObject::create("Roadside")->addComponent<ReUsePooler>();
        // The position in reuseobjects is the theme number. The model name repeats it, which lets
        // a test tell which template a copy came from.
        for (int t = 0; t < 2; ++t) {
            GameObject* piece = GameObject::createTemplate("theme " + std::to_string(t));
            piece->addComponent<engine::MeshRenderer>()->model = "piece " + std::to_string(t);
            pool->reuseobjects.push_back(&piece->transform());
        }
        pool->theme0fog = kFog0;
        pool->theme1fog = kFog1;
        pool->BgColor0 = kSky0;
        pool->BgColor1 = kSky1;
        cam = GameObject::create("Camera");
        camera = cam->addComponent<engine::Camera>();
        pool->rendercam = cam;
        pool->startpoint = GameObject::create("Start");
        pool->endpoint = GameObject::create("Finish");
        pool->startpoint->setActive(false);
        pool->endpoint->setActive(false);
        return pool;
    }

    // A race controller that only answers questions: it never wakes.
    GameController* makeController(std::vector<int> targets, int mission) {
        GameObject* obj = GameObject::create("GameController");
        // Deactivated before the component is added; in the other order the controller could wake
        // first.
        obj->setActive(false);
        auto* gc = obj->addComponent<GameController>();
        gc->missiontargets = std::move(targets);
        // The mission number goes into the saved preferences, so it lands in this test's
        // TempStore.
        GameController::setCurrentMissionId(mission);
        GameController::main = gc;
        return gc;
    }

    TempStore store;
    engine::Runtime rt;
    engine::Color savedFog;
    GameObject* cam = nullptr;
    engine::Camera* camera = nullptr;
};

// ---- themes ----

TEST_F(RoadsideTest, ThemeChangesEveryThirdSceneStart) {
    // The theme flips when the start counter reaches 3 and again at 6, so the first theme lasts
    // two starts and the next one three.
    const int expected[] = {0, 0, 1, 1, 1, 0};  // scene starts 1..6
    for (int start = 1; start <= 6; ++start) {
        // Each round stands for a new scene: the pool is new, while the counter and theme carry
        // over in the statics.
        ReUsePooler* pool = makePool();
        rt.step();
        const int theme = expected[start - 1];
        EXPECT_EQ(ReUsePooler::themechangecounter, start);
        EXPECT_EQ(ReUsePooler::themeno, theme) << "scene start " << start;
        EXPECT_EQ(engine::RenderSettings::fogColor, theme == 0 ? kFog0 : kFog1) << start;
        EXPECT_EQ(camera->backgroundColor, theme == 0 ? kSky0 : kSky1) << start;
        ASSERT_FALSE(pool->objectss.empty());
        EXPECT_EQ(pool->objectss[0].gm->getComponent<engine::MeshRenderer>()->model,
                  "piece " + std::to_string(theme))
            << start;
    }
}

// ---- laying the pieces ----

TEST_F(RoadsideTest, TwelvePiecesAlongTheFirst200Points) {
    ReUsePooler* pool = makePool();
    rt.step();
    ASSERT_EQ(pool->objectss.size(), 12u);
    // Collecting the pointers in a set proves that the pieces are twelve separate objects and not
    // one listed twelve times.
    std::set<GameObject*> copies;
    for (size_t k = 0; k < pool->objectss.size(); ++k) {
        const ReUseObj& r = pool->objectss[k];
        // Spacing is 18 points: 11 * 18 = 198 is the last id below 200, which gives twelve pieces.
        const int id = static_cast<int>(k) * 18;
        EXPECT_EQ(r.Path_Gameid, id);
        EXPECT_EQ(r.sidelen, 0);
        EXPECT_EQ(r.regendiff, 195);
        EXPECT_EQ(r.respawndiffid, 10);
        EXPECT_TRUE(r.randomtype.empty());
        ASSERT_NE(r.gm, nullptr);
        EXPECT_TRUE(r.gm->activeInHierarchy()) << "piece " << k;
        EXPECT_EQ(r.gm->residence(), engine::Residence::Scene);
        expectNear(r.gm->transform().position(), up(id), "piece " + std::to_string(k));
        expectNear(r.gm->transform().forward(), {0, 0, 1}, "facing of piece " + std::to_string(k));
        copies.insert(r.gm);
    }
    EXPECT_EQ(copies.size(), 12u);
    // The source piece is hidden once copied, or it would stand in the scene as an extra one.
    EXPECT_FALSE(pool->reuseobjects[0]->gameObject()->activeSelf());
}

TEST_F(RoadsideTest, SceneObjectTemplatesAreCopiedActiveAndHidden) {
    struct Case {
        const char* name;
        bool startsActive;
    };
    const Case cases[] = {{"active scene object", true}, {"inactive scene object", false}};
    for (const auto& c : cases) {
        auto* pool = GameObject::create("Roadside")->addComponent<ReUsePooler>();
        GameObject* piece = GameObject::create("piece");
        piece->setActive(c.startsActive);
        pool->reuseobjects = {&piece->transform()};
        pool->setEnabled(false);  // only InitObj, no level start
        pool->InitObj(18, 0, 0, 195, 10);
        ASSERT_EQ(pool->objectss.size(), 12u) << c.name;
        // Copies must be visible even when the source was inactive, so a copy cannot simply
        // inherit the source's state.
        for (const auto& r : pool->objectss) EXPECT_TRUE(r.gm->activeInHierarchy()) << c.name;
        EXPECT_FALSE(piece->activeSelf()) << c.name;
    }
}

TEST_F(RoadsideTest, SideDistanceMovesPiecesToTheLeft) {
    ReUsePooler* pool = makePool();
    pool->setEnabled(false);
    // The arguments are spacing, theme, side distance, the jump length and the distance behind the
    // player that triggers it. With a spacing of 50 the next id would be 200, which is not laid,
    // so the limit is exclusive.
    pool->InitObj(50, 1, 5, 195, 10);
    ASSERT_EQ(pool->objectss.size(), 4u);  // 0, 50, 100, 150
    // Heading +z: unit(d) x up = (-1, 0, 0).
    expectNear(pool->objectss[2].gm->transform().position(), up(100) + Vector3(-5, 0, 0),
               "piece at 100");
    EXPECT_EQ(pool->objectss[2].gm->getComponent<engine::MeshRenderer>()->model, "piece 1");
}

TEST_F(RoadsideTest, ShortRoadGetsPiecesOnlyWhereItReaches) {
    struct Case {
        int points;
        size_t pieces;
    };
    // A piece needs a point after its own to face towards. With 199 points, id 198 is the last
    // point and is left out, leaving 0 to 180, which is 11 pieces. With 37 points, id 36 drops out
    // for the same reason, and a single point carries none.
    const Case cases[] = {{199, 11}, {50, 3}, {37, 2}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        Path_Game::UniformPoints = straightRoad(c.points);
        ReUsePooler* pool = makePool();
        pool->setEnabled(false);
        // Created after the pool and inside the loop, so each row sees just the messages of its
        // own InitObj call.
        LogCapture log;
        pool->InitObj(18, 0, 0, 195, 10);
        EXPECT_EQ(pool->objectss.size(), c.pieces) << c.points << " points";
        EXPECT_NE(log.text().find("[error] roadside: the road has " + std::to_string(c.points) +
                                  " points"),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(RoadsideTest, MissingTemplateIsLoggedAndLaysNothing) {
    ReUsePooler* pool = makePool();
    pool->setEnabled(false);
    LogCapture log;
    // Two templates exist, for themes 0 and 1, so theme 2 is the first index past the end.
    pool->InitObj(18, 2, 0, 195, 10);
    // A spacing of 0 would never move on from the first point, so it has to be refused before
    // laying begins.
    pool->InitObj(0, 0, 0, 195, 10);
    EXPECT_TRUE(pool->objectss.empty());
    EXPECT_NE(log.text().find("[error] roadside: no template for theme 2"), std::string::npos);
    EXPECT_NE(log.text().find("[error] roadside: piece spacing must be positive"),
              std::string::npos);
}

// ---- recycling ----

TEST_F(RoadsideTest, PieceFallenBehindJumpsAheadOnce) {
    struct Case {
        const char* name;
        int id;
        int player;
        int expected;
    };
    // A piece jumps by 195 when it is more than 10 and fewer than 100 points behind. The upper
    // limit matters after a wrap: 300 + 195 = 495 becomes 495 - 399 = 96, which by number is 215
    // behind a player at 311 although it lies ahead on the loop. Without the limit it would jump
    // again on the next frame.
    const Case cases[] = {
        {"11 behind", 100, 111, 295},
        {"10 behind stays", 100, 110, 100},
        {"99 behind", 100, 199, 295},
        {"100 behind stays", 100, 200, 100},
        {"far behind stays", 100, 350, 100},
        {"ahead stays", 100, 80, 100},
        {"past the end wraps by n - 1", 300, 311, 300 + 195 - (kRoadsidePoints - 1)},
        {"last point is kept", 204, 215, 399},
    };
    for (const auto& c : cases) {
        ReUsePooler* pool = makePool();
        rt.step();  // lays the pieces with the player at 0: nothing moves
        ASSERT_EQ(pool->objectss[0].Path_Gameid, 0) << c.name;
        // Only the id is changed; the object still stands at point 0. An unchanged position
        // therefore proves the piece was left alone, and a new one that it was really moved.
        pool->objectss[0].Path_Gameid = c.id;
        GameObject* piece = pool->objectss[0].gm;
        const Vector3 before = piece->transform().position();
        Player::currentid = c.player;
        rt.step();
        EXPECT_EQ(pool->objectss[0].Path_Gameid, c.expected) << c.name;
        if (c.expected == c.id) {
            // Exact equality is right here, since a piece that stays must not be repositioned at
            // all.
            EXPECT_EQ(piece->transform().position(), before) << c.name;
        } else {
            expectNear(piece->transform().position(), up(c.expected), c.name);
            // The point after the last is the first, so the last point faces back to it.
            const Vector3 along =
                c.expected == kRoadsidePoints - 1 ? Vector3(0, 0, -1) : Vector3(0, 0, 1);
            expectNear(piece->transform().forward(), along, std::string(c.name) + " facing");
        }
        // The next pool is laid with the player back at 0. Left at 80, the player would be 80
        // ahead of the new piece 0, which would then jump and fail the check at the top of the
        // loop.
        Player::currentid = 0;
        engine::destroy(pool->gameObject());
    }
}

TEST_F(RoadsideTest, TwelvePiecesKeepPaceWithThePlayer) {
    ReUsePooler* pool = makePool();
    rt.step();
    // The player drives a lap; no piece may ever be more than 10 points behind it.
    for (int id = 0; id < kRoadsidePoints - 1; ++id) {
        Player::currentid = id;
        rt.step();
        for (const auto& r : pool->objectss) {
            // Negative means behind by number. A piece that wrapped while the player was at 311
            // sits at 96, giving -215; adding 399 turns that into 184 ahead. A piece wraps when it
            // is 11 behind, so its difference starts at -215 and falls from there, always below
            // the -200 test.
            int d = r.Path_Gameid - id;
            if (d < -200) d += kRoadsidePoints - 1;  // wrapped ahead of the player
            ASSERT_GE(d, -10) << "player at " << id;
        }
    }
    EXPECT_EQ(pool->objectss.size(), 12u);
}

// ---- start and finish markers ----

TEST_F(RoadsideTest, MarkersArePlacedAfterOneSecond) {
    struct Case {
        const char* name;
        std::vector<int> targets;
        int mission;
        int at;
        Vector3 facing;
    };
    // The finish stands at (target + 2) modulo the number of points, 400 here: 398 + 2 wraps to 0,
    // and 500 + 2 gives 102. This differs from the pieces, which wrap by 399. A mission past the
    // table uses the last target, so mission 7 also ends at 152. The largest int needs a 64-bit
    // sum before the modulo, and lands on point 49.
    const Case cases[] = {
        {"first level", {100, 150}, 0, 102, {0, 0, 1}},
        {"second level", {100, 150}, 1, 152, {0, 0, 1}},
        {"past the table", {100, 150}, 7, 152, {0, 0, 1}},
        {"wraps at the last point", {kRoadsidePoints - 3}, 0, kRoadsidePoints - 1, {0, 0, -1}},
        {"wraps to the start", {kRoadsidePoints - 2}, 0, 0, {0, 0, 1}},
        {"beyond the road", {kRoadsidePoints + 100}, 0, 102, {0, 0, 1}},
        {"a target at the integer limit",
         {2147483647},
         0,
         static_cast<int>((2147483647LL + 2) % kRoadsidePoints),
         {0, 0, 1}},
    };
    for (const auto& c : cases) {
        // The controller must exist before the markers are placed, because the finish position
        // comes from its target table.
        makeController(c.targets, c.mission);
        ReUsePooler* pool = makePool();
        // At 60 frames a second, 55 frames are about 0.92 s and the 10 further ones reach about
        // 1.08 s, so the two checks sit on either side of the one-second delay.
        rt.run(55);
        EXPECT_FALSE(pool->startpoint->activeSelf()) << c.name;
        EXPECT_FALSE(pool->endpoint->activeSelf()) << c.name;
        rt.run(10);
        EXPECT_TRUE(pool->startpoint->activeSelf()) << c.name;
        EXPECT_TRUE(pool->endpoint->activeSelf()) << c.name;
        expectNear(pool->startpoint->transform().position(), up(2), c.name);
        expectNear(pool->startpoint->transform().forward(), {0, 0, 1}, c.name);
        expectNear(pool->endpoint->transform().position(), up(c.at), c.name);
        expectNear(pool->endpoint->transform().forward(), c.facing, c.name);
        engine::destroy(GameController::main->gameObject());
        engine::destroy(pool->gameObject());
        rt.step();
    }
}

TEST_F(RoadsideTest, BonusLevelHidesBothMarkers) {
    makeController({100}, 5);
    GameController::isbonuslevel = true;
    ReUsePooler* pool = makePool();
    // makePool hides the markers, so they are shown first; otherwise the test would pass even if
    // nothing hid them.
    pool->startpoint->setActive(true);
    pool->endpoint->setActive(true);
    rt.run(65);
    EXPECT_FALSE(pool->startpoint->activeSelf());
    EXPECT_FALSE(pool->endpoint->activeSelf());
}

TEST_F(RoadsideTest, WithoutControllerFinishStandsAtTheStart) {
    ReUsePooler* pool = makePool();
    rt.step();
    LogCapture log;
    // Called directly, so there is no need to wait out the delay. Without a controller the target
    // counts as 0, and 0 + 2 puts the finish on the same point as the start.
    pool->InitRaceBoundaryPoints();
    expectNear(pool->endpoint->transform().position(), up(2), "finish");
    EXPECT_NE(log.text().find("[error] roadside: no race controller"), std::string::npos);
}

// The start marker stands at point 2 and faces the next one, index 3, so four points are the least
// that work. On a shorter road the start marker is still shown and the problem is logged.
TEST_F(RoadsideTest, MarkersNeedFourPoints) {
    Path_Game::UniformPoints = straightRoad(3);
    ReUsePooler* pool = makePool();
    pool->setEnabled(false);
    LogCapture log;
    pool->InitRaceBoundaryPoints();
    EXPECT_TRUE(pool->startpoint->activeSelf());
    EXPECT_NE(log.text().find("[error] roadside: the road has 3 points; the markers need"),
              std::string::npos);
}

// ---- the flying icon ----

class MObjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        icon = GameObject::create("icon");
        image = icon->addComponent<engine::Image>();
        // Three different colour channels and a starting alpha that neither fade ends on, so a
        // change to the wrong channel is noticed.
        image->color = {0.2f, 0.4f, 0.6f, 0.9f};
        rt.step();  // the frame clock now reads 1/60
        m.initpos = {0, 0, 0};
        m.cp = {0, 100, 0};
        m.finalpos = {60, 0, 0};
        // One second at 1/60 s per call makes a flight of about 60 calls, which the frame numbers
        // in the tests below rely on.
        m.totaltime = 1;
        m.ob = &icon->transform();
        m.act = true;
    }
    engine::Runtime rt;
    GameObject* icon = nullptr;
    engine::Image* image = nullptr;
    MObj m;
};

TEST_F(MObjTest, FlightFollowsTheEasedCurve) {
    m.SimulateMove();
    EXPECT_EQ(icon->transform().position(), m.initpos);  // placed before advancing
    // Together with the first call this makes 30, so tval is about 0.5. Each call places the icon
    // before advancing, so it takes the 31st call to put it at the half-way position.
    for (int i = 1; i < 30; ++i) m.SimulateMove();
    ASSERT_NEAR(m.tval, 0.5f, 1e-4f);
    m.SimulateMove();
    // tval 0.5 eases to 0.75: 0.0625 initpos + 0.375 cp + 0.5625 finalpos.
    expectNear(icon->transform().position(), {33.75f, 37.5f, 0}, "half way", 0.02f);
}

TEST_F(MObjTest, AlphaOverAFlight) {
    struct Case {
        bool revfade;
        float at25, at75;  // alpha after a quarter and three quarters of the flight
        float last;
    };
    // Alpha holds its starting value for the first half and then follows the time: 1 - tval for a
    // normal fade, tval for a reversed one. At three quarters that gives 0.25 and 0.75, so there
    // is a step of about a half at mid-flight instead of a smooth start.
    const Case cases[] = {{false, 1.0f, 0.25f, 0.0f}, {true, 0.0f, 0.75f, 1.0f}};
    for (const auto& c : cases) {
        // The same record flies twice, and a finished flight leaves tval at 1 and act false, so
        // both have to be reset.
        m.tval = 0;
        m.act = true;
        m.revfade = c.revfade;
        int frames = 0;
        float at25 = -1, at75 = -1;
        // The limit of 100 keeps a flight that never ends from hanging the test; the frame count
        // check then fails instead.
        while (m.act && frames < 100) {
            m.SimulateMove();
            ++frames;
            if (frames == 15) at25 = image->color.a;
            if (frames == 45) at75 = image->color.a;
            // Stops short of frame 30, where rounding in the summed steps decides which half the
            // flight is in.
            if (frames < 30) {
                EXPECT_EQ(image->color.a, c.revfade ? 0.0f : 1.0f) << frames;
            }
        }
        // A second of 1/60 steps, give or take the rounding of the sum.
        EXPECT_GE(frames, 60) << "revfade " << c.revfade;
        EXPECT_LE(frames, 61) << "revfade " << c.revfade;
        // The last step is clamped, so a sum that overshoots still ends at 1.
        EXPECT_FLOAT_EQ(m.tval, 1.0f);
        EXPECT_FALSE(m.act);
        EXPECT_FLOAT_EQ(at25, c.at25) << "revfade " << c.revfade;
        EXPECT_NEAR(at75, c.at75, 1e-4f) << "revfade " << c.revfade;
        EXPECT_NEAR(image->color.a, c.last, 1e-4f) << "revfade " << c.revfade;
        EXPECT_EQ(image->color.r, 0.2f);
        EXPECT_EQ(image->color.g, 0.4f);
        EXPECT_EQ(image->color.b, 0.6f);
    }
}

// With no duration there is no fraction to advance by, so a single call must finish the flight:
// tval is exactly 1, act is cleared and the icon is fully faded.
TEST_F(MObjTest, ZeroDurationEndsAtOnce) {
    m.totaltime = 0;
    m.SimulateMove();
    EXPECT_EQ(m.tval, 1.0f);
    EXPECT_FALSE(m.act);
    EXPECT_EQ(image->color.a, 0.0f);
}

// Time still advances when there is nothing to move or fade, so such a record can run to its end.
TEST_F(MObjTest, WorksWithoutAnElement) {
    m.ob = nullptr;
    m.SimulateMove();
    EXPECT_GT(m.tval, 0.0f);
}

// ---- blinking part and random variant ----

TEST(VehicleCyronTest, BlinksEvery035Seconds) {
    struct Case {
        bool revoffset;
        // visible at 0.2, 0.5, 0.85, 1.2 and 1.55 s
        bool visible[5];
    };
    // The part switches at multiples of 0.35 s, but the first switch repeats the starting state,
    // so the first visible change comes at 0.7 s. After that it alternates: hidden at 0.85, shown
    // at 1.2, hidden at 1.55. revoffset gives the exact opposite.
    const Case cases[] = {{false, {true, true, false, true, false}},
                          {true, {false, false, true, false, true}}};
    // At 60 frames a second these are the times listed above. Each lies 0.15 s away from the
    // nearest switch, so rounding in the clock cannot change the result.
    const int frames[] = {12, 30, 51, 72, 93};
    // Unequal factors show that the original scale is restored, not just a scale of one.
    const Vector3 scale{2, 3, 4};
    for (const auto& c : cases) {
        engine::Runtime rt;
        GameObject* part = GameObject::create("siren");
        part->transform().localScale = scale;
        auto* blink = part->addComponent<VehicleCyron>();
        blink->revoffset = c.revoffset;
        int done = 0;
        for (int k = 0; k < 5; ++k) {
            // The frame numbers count from the start, so just the difference from the last sample
            // is run.
            rt.run(frames[k] - done);
            done = frames[k];
            // Hiding is done with a zero scale, so the object stays active and its component can
            // go on timing the blink.
            EXPECT_EQ(part->transform().localScale, c.visible[k] ? scale : Vector3::zero())
                << "revoffset " << c.revoffset << " frame " << frames[k];
        }
        // The part is hidden or shown by now depending on the case, yet the remembered scale must
        // still be the original one.
        EXPECT_EQ(blink->initscale, scale);
    }
}

TEST(RandamizerTest, ShowsExactlyOneVariantEachTimeItIsEnabled) {
    engine::Runtime rt;
    GameObject* piece = GameObject::create("piece");
    // Inactive while it is being built, so the first choice is made by the first activation in the
    // loop.
    piece->setActive(false);
    GameObject* a = GameObject::create("a", &piece->transform());
    GameObject* b = GameObject::create("b", &piece->transform());
    a->setActive(false);  // any start state: both hidden, or both shown
    piece->addComponent<Randamizer>();
    int shownA = 0, shownB = 0;
    // If both variants are equally likely, the chance of 40 enables in a row showing the same one
    // is 2 in 2^40, so the two counts at the end do not fail by bad luck.
    for (int i = 0; i < 40; ++i) {
        piece->setActive(true);
        EXPECT_NE(a->activeSelf(), b->activeSelf()) << "enable " << i;
        (a->activeSelf() ? shownA : shownB) += 1;
        piece->setActive(false);
        // Both variants are shown again, so the next enable has to hide one itself and cannot pass
        // on the previous round's state.
        a->setActive(true);
        b->setActive(true);
    }
    EXPECT_GT(shownA, 0);
    EXPECT_GT(shownB, 0);
}

TEST(RandamizerTest, CopiesOfATemplateShowOneVariant) {
    engine::Runtime rt;
    GameObject* tmpl = GameObject::createTemplate("piece");
    GameObject::create("a", &tmpl->transform());
    GameObject::create("b", &tmpl->transform());
    tmpl->addComponent<Randamizer>();
    // No frame is stepped before the check, so the choice has to be made while the copy is being
    // created.
    GameObject* copy = engine::instantiate(*tmpl);
    EXPECT_NE(copy->transform().getChild(0)->gameObject()->activeSelf(),
              copy->transform().getChild(1)->gameObject()->activeSelf());
}

TEST(RandamizerTest, FewerThanTwoChildrenIsLogged) {
    engine::Runtime rt;
    GameObject* piece = GameObject::create("piece");
    GameObject* a = GameObject::create("a", &piece->transform());
    LogCapture log;
    // The piece is active, so the check runs as soon as the component is added; the log capture
    // has to exist before that. The single child must stay visible, or the piece would show
    // nothing.
    piece->addComponent<Randamizer>();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_NE(log.text().find("[error] Randamizer on 'piece' needs two variant children"),
              std::string::npos);
}

}  // namespace
