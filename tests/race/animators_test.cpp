// The small animators: the curve mover, the gift-box shake, the praise word, the staggered
// pop-in, the tween list, the light sweep, the spinner, the theme texture picker and the video
// panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/tween.hpp"
#include "presentation/apprec_text.hpp"
#include "presentation/auto_hide.hpp"
#include "presentation/move_me_effect_ui.hpp"
#include "presentation/my_tweener.hpp"
#include "presentation/r_animator.hpp"
#include "presentation/r_ui_tweener.hpp"
#include "presentation/rotate_me.hpp"
#include "presentation/shake_object.hpp"
#include "presentation/test.hpp"
#include "presentation/video_player_script.hpp"
#include "race/re_use_pooler.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/log_capture.hpp"

using engine::GameObject;
using engine::Vector3;

namespace {

// Tests build objects by hand, show them and then step the runtime frame by frame. frames() turns
// seconds into steps at 60 a second and rounds to the nearest, so 0.25 s is 15 frames and 1.5 s is
// 90.
class AnimatorsTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Log::initConsole(); }
    // Frames for `seconds` of game time at the fixed step.
    static int frames(float seconds) { return static_cast<int>(seconds * 60.0f + 0.5f); }
    // An inactive object to configure before it is shown.
    static GameObject* hidden(const std::string& name, engine::Transform* parent = nullptr) {
        GameObject* o = GameObject::create(name, parent);
        // Switched off before any component is added, so components that start on being shown find
        // their fields already filled in.
        o->setActive(false);
        return o;
    }
    engine::Runtime rt;
};

}  // namespace

TEST_F(AnimatorsTest, MoverEndsExactlyAtItsEndShrunkAndRemoved) {
    GameObject* icon = GameObject::create("key");
    const Vector3 p1{0, 0, 0}, p2{0, 100, 0}, p3{300, 50, 0};
    RAnimator::MoveTo(icon, p1, p2, p3, 1.5f);
    auto* mover = icon->getComponent<RAnimator>();
    ASSERT_NE(mover, nullptr);
    // seq tells the mover's stage: 0 is waiting to start, 1 is moving and -1 is idle.
    EXPECT_EQ(mover->seq, 0) << "start pending";
    rt.step();
    EXPECT_EQ(mover->seq, 1);
    expectNear(icon->transform().position(), p1, "the first frame is at the start");
    int arrived = -1;
    // Counts from 2 because one frame has already run, and gives up at 100, a little above the 90
    // frames expected.
    for (int f = 2; f <= 100 && arrived < 0; ++f) {
        rt.step();
        // The mover removes itself on arrival, so its absence marks the end.
        if (!icon->getComponent<RAnimator>()) arrived = f;
    }
    EXPECT_NEAR(arrived, frames(1.5f), 1) << "1.5 s";
    // An exact comparison: the end point has to be assigned at the end, not just approached along
    // the curve.
    EXPECT_EQ(icon->transform().position(), p3) << "exactly the end point";
    EXPECT_EQ(icon->transform().localScale, Vector3::zero());
}

TEST_F(AnimatorsTest, ASecondMoveRestartsTheMoverAlreadyOnTheObject) {
    GameObject* icon = GameObject::create("key");
    RAnimator::MoveTo(icon, {0, 0, 0}, {0, 10, 0}, {10, 0, 0}, 1.0f);
    rt.run(30);
    // The object still carries the first mover, halfway through its second. MoveTo adds another
    // component, but the earlier one takes the new path.
    RAnimator::MoveTo(icon, {100, 0, 0}, {100, 10, 0}, {110, 0, 0}, 0.5f);
    auto movers = icon->getComponents<RAnimator>();
    ASSERT_EQ(movers.size(), 2u);
    EXPECT_EQ(movers[0]->p1, Vector3(100, 0, 0)) << "the earlier mover starts over";
    EXPECT_EQ(movers[0]->v, 0.0f);
    EXPECT_EQ(movers[1]->seq, -1) << "the new one stays idle";
    // 0.5 s are 30 frames; 40 leave room for the start and the removal.
    rt.run(40);
    EXPECT_EQ(icon->transform().position(), Vector3(110, 0, 0));
    // Fetched again, because the finished mover is gone and the old list still points at it.
    movers = icon->getComponents<RAnimator>();
    ASSERT_EQ(movers.size(), 1u) << "the idle mover stays";
    EXPECT_EQ(movers[0]->seq, -1);
}

namespace {

// The gift-box page's reveal: three chests, the box and its coin burst.
struct GiftBox {
    GameObject* page;
    ShakeObject* shake;
    GameObject* box;
    GameObject* coins;
};

// The page stays hidden while it is put together, so the shake does not begin before its chests,
// box and timings are set. The caller shows the page.
GiftBox makeGiftBox(float duration, float slowdown) {
    GameObject* page = GameObject::create("GiftBox");
    page->setActive(false);
    GiftBox g{page, nullptr, GameObject::create("Box", &page->transform()),
              GameObject::create("CoinParticles", &page->transform())};
    // The box's resting place. The fly-in must end here, and the shake takes it as startPosition.
    g.box->transform().localPosition = {0, 40, 0};
    g.shake = page->addComponent<ShakeObject>();
    for (int i = 0; i < 3; ++i) {
        GameObject* chest = GameObject::create("Chest" + std::to_string(i), &page->transform());
        // The chests stand at x = -200, 0 and 200, so index 2 is the one on the right.
        chest->transform().localPosition = {-200.0f + 200.0f * static_cast<float>(i), -100, 0};
        g.shake->positions.push_back(chest);
    }
    g.shake->giftBoxShake = g.box;
    g.shake->CoinParticles = g.coins;
    g.shake->duration = duration;
    g.shake->slowdownAmunt = slowdown;
    return g;
}

}  // namespace

TEST_F(AnimatorsTest, GiftBoxFliesInFromTheOpenedChestAndGrows) {
    GiftBox g = makeGiftBox(1, 1);
    // A static index into positions, so it has to be set before the page is shown.
    ShakeObject::openedGift = 2;
    g.page->setActive(true);
    rt.step();
    // One frame of the flight has already passed. At an even speed that is about 200 / 30 = 6.7
    // units in x, which the tolerance of 10 allows for.
    const Vector3 at = g.box->transform().localPosition;
    EXPECT_NEAR(at.x, 200, 10) << "from the third chest";
    EXPECT_NEAR(at.y, -100, 10);
    EXPECT_LT(g.box->transform().localScale.x, 0.3f) << "from a quarter of its size";
    EXPECT_FALSE(g.coins->activeSelf());
    rt.run(frames(0.5f));
    EXPECT_TRUE(g.shake->shouldShake) << "the shake starts after the 0.5 s flight";
    EXPECT_EQ(g.shake->startPosition, Vector3(0, 40, 0)) << "at the box's own place";
    EXPECT_EQ(g.box->transform().localScale, Vector3::one());
}

TEST_F(AnimatorsTest, ShakeLastsDurationOverSlowdownAndBurstsCoinsOncePerShowing) {
    struct Case {
        // The shake lasts duration / slowdown seconds: 1 / 2 gives 0.5 s.
        float duration, slowdown, seconds;
    };
    for (const Case c : {Case{1, 1, 1.0f}, Case{1, 2, 0.5f}, Case{0.6f, 1, 0.6f}}) {
        SCOPED_TRACE(c.duration / c.slowdown);
        GiftBox g = makeGiftBox(c.duration, c.slowdown);
        LogCapture log;
        g.page->setActive(true);
        int began = -1, ended = -1;
        // Records the first frame with the shake on and the first one with it off again. The limit
        // of 200 ends the loop if either never comes; the longest case needs about 90 frames.
        for (int f = 1; f <= 200 && ended < 0; ++f) {
            rt.step();
            if (began < 0 && g.shake->shouldShake) began = f;
            if (began >= 0 && !g.shake->shouldShake) ended = f;
            if (g.shake->shouldShake) {
                // Measured from startPosition in each shaking frame: the box jitters around its
                // place and must not drift away from it.
                const Vector3 off = g.box->transform().localPosition - g.shake->startPosition;
                EXPECT_LE(off.magnitude(), g.shake->power + 1e-4f) << "inside the shake radius";
            }
        }
        EXPECT_NEAR(began, frames(0.5f), 1) << "after the fly-in";
        EXPECT_NEAR(ended - began, frames(c.seconds), 1);
        // The field must read the same after the shake as before it, or the next showing would
        // shake for a different time.
        EXPECT_EQ(g.shake->duration, c.duration) << "ready for the next showing";
        EXPECT_EQ(g.box->transform().localPosition, g.shake->startPosition);
        EXPECT_FALSE(g.box->activeSelf()) << "the box disappears";
        EXPECT_TRUE(g.coins->activeSelf()) << "the coin burst";
        EXPECT_NE(log.text().find("-----------------------"), std::string::npos);

        // A second shake in the same showing bursts nothing.
        g.coins->setActive(false);
        // Starts another shake directly, as the end of the fly-in does, with the coins switched
        // off by hand so that a second burst would show.
        g.shake->tweenComplete();
        rt.run(frames(c.seconds) + 2);
        EXPECT_FALSE(g.coins->activeSelf());

        rt.run(frames(2.5f));
        EXPECT_FALSE(g.page->activeSelf()) << "the page hides 2.5 s after the burst";
        g.page->setActive(true);  // showing it again starts over, burst included
        // The flag that limits the burst to one per showing is cleared when the page is shown
        // again.
        EXPECT_FALSE(g.shake->callParticles);
        // Removes the page and runs a frame before the next case builds its own page of the same
        // name.
        engine::destroy(g.page);
        rt.step();
    }
}

TEST_F(AnimatorsTest, PraiseWordIsOneOfFourAndHidesItself) {
    GameObject* praise = hidden("Praise");
    auto* word = praise->addComponent<ApprecText>();
    word->displaytext = praise->addComponent<engine::Text>();
    praise->addComponent<AutoHide>()->seconds = 1.0f;
    std::set<std::string> seen;
    // With four equally likely words, 40 draws miss one of them about 4 times in 100,000 runs,
    // since 4 * 0.75^40 is about 0.00004.
    for (int i = 0; i < 40; ++i) {
        praise->setActive(true);
        // The word is chosen while the object is being shown, so it can be read without running a
        // frame.
        seen.insert(word->displaytext->text);
        praise->setActive(false);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Fantastic!", "Excellent!", "Well Done!", "Good Job!"}));
    praise->setActive(true);
    // After 59 frames the word is still up, and the 60th hides it.
    rt.run(frames(1.0f) - 1);
    EXPECT_TRUE(praise->activeSelf());
    rt.step();
    EXPECT_FALSE(praise->activeSelf()) << "HideMe after the word was seen";
}

TEST_F(AnimatorsTest, PopInStartsTheGroupAQuarterSecondApartAfterTheDelay) {
    GameObject* page = hidden("Page");
    auto* pop = page->addComponent<MyTweener>();
    for (int i = 0; i < 4; ++i)
        pop->anims.push_back(GameObject::create("item" + std::to_string(i), &page->transform()));
    pop->delay = 0.5f;
    page->setActive(true);
    // The scales are already zero before the first frame, so no item flashes up at full size.
    for (GameObject* o : pop->anims) EXPECT_EQ(o->transform().localScale, Vector3::zero());
    // Object k starts growing at delay + k * 0.25 s.
    int started[4] = {-1, -1, -1, -1};
    // The last item starts at 0.5 + 3 * 0.25 = 1.25 s, so 1.5 s cover all four starts.
    for (int f = 1; f <= frames(1.5f); ++f) {
        rt.step();
        for (int k = 0; k < 4; ++k)
            if (started[k] < 0 && pop->anims[static_cast<size_t>(k)]->transform().localScale.x > 0)
                started[k] = f;
    }
    // One is added because growth first shows in the frame after the start: item 3 is expected at
    // frame 75 + 1 = 76, give or take one.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(started[k], frames(0.5f + 0.25f * static_cast<float>(k)) + 1, 1) << k;
    rt.run(frames(1.0f));
    for (GameObject* o : pop->anims)
        expectNear(o->transform().localScale, Vector3::one(), "grown to scalevalues");

    page->setActive(false);
    page->setActive(true);
    // Item 3 had grown to full size, so a zero here means the showing has reset it.
    EXPECT_EQ(pop->anims[3]->transform().localScale, Vector3::zero()) << "every showing";
}

TEST_F(AnimatorsTest, TweenListRunsEachKindAndPunchesFromTheRestScale) {
    GameObject* holder = hidden("Fuel");
    GameObject* icon = GameObject::create("Tank", &holder->transform());
    GameObject* mover = GameObject::create("Mover", &holder->transform());
    auto* set = holder->addComponent<RUITweener>();
    auto entry = [](GameObject* o, Targets::Animtype kind, Vector3 v, float time) {
        Targets t;
        t.twobject = o;
        t.animtype = kind;
        t.targetvalue = v;
        t.time = time;
        t.islocal = true;
        return t;
    };
    // For a punch the vector is added on top of the current scale and then taken back; for the
    // other kinds it is the value to end at.
    set->targetset = {entry(icon, Targets::Animtype::punchscale, {0.5f, 0.5f, 0}, 0.5f),
                      entry(mover, Targets::Animtype::moveto, {10, 20, 0}, 0.5f)};
    holder->setActive(true);  // shown: the set runs
    EXPECT_EQ(set->animateCount, 1);
    float biggest = 0;
    // Half of the 0.5 s punch is enough to pass its highest point, which must lie above 1.2.
    for (int f = 0; f < frames(0.25f); ++f) {
        rt.step();
        biggest = std::max(biggest, icon->transform().localScale.x);
    }
    EXPECT_GT(biggest, 1.2f) << "punched up";
    // Overtakes in quick succession: every punch starts from the rest scale.
    for (int i = 0; i < 5; ++i) {
        // Five restarts 5 frames apart each cut off a punch that needs 30 frames. If a punch took
        // the current scale as its start, the icon would end up larger than it began.
        set->AnimateSet();
        rt.run(5);
    }
    // 36 frames, enough for the last 30-frame punch to finish.
    rt.run(frames(0.6f));
    expectNear(icon->transform().localScale, Vector3::one(), "back at rest");
    expectNear(mover->transform().localPosition, {10, 20, 0}, "moved to its target");

    GameObject* spinner = hidden("Spin");
    auto* more = spinner->addComponent<RUITweener>();
    // Two tweens of different kinds work on the same object here, and neither may disturb the
    // other.
    more->targetset = {entry(spinner, Targets::Animtype::scaleto, {2, 2, 1}, 0.3f),
                       entry(spinner, Targets::Animtype::rotateto, {0, 0, 90}, 0.3f)};
    spinner->setActive(true);
    rt.run(frames(0.4f));
    expectNear(spinner->transform().localScale, {2, 2, 1}, "scaled");
    EXPECT_NEAR(spinner->transform().localEulerAngles().z, 90, 0.1f) << "turned";
}

TEST_F(AnimatorsTest, LightSweepWithWaitTwoAlwaysWaitsOneSecond) {
    GameObject* button = GameObject::create("Play");
    GameObject* shine = hidden("Shine", &button->transform());
    auto* source = shine->addComponent<engine::AudioSource>();
    auto* sweep = shine->addComponent<MoveMe_EffectUI>();
    sweep->StartPosX = -150;
    sweep->EndPosX = 150;
    sweep->StartPosY = sweep->EndPosY = 0;
    sweep->time = 0.5f;
    // With 2 the drawn delay can only be 1, which the loop confirms in every cycle. The frame
    // counts below depend on it.
    sweep->randomWaitTime = 2;
    sweep->audioSource = source;
    shine->transform().localPosition = {-150, 0, 0};
    shine->setActive(true);
    // Three sweeps: each waits 1 s at the start, takes 0.5 s and jumps back.
    for (int cycle = 0; cycle < 3; ++cycle) {
        // One cycle runs 59 + 2 + 15 + 14 = 90 frames, exactly 1 s of waiting and 0.5 s of sweep,
        // so each pass starts at the same point of the next sweep.
        SCOPED_TRACE(cycle);
        EXPECT_EQ(sweep->delayTime, 1);
        const int plays = source->playCount();
        rt.run(frames(1.0f) - 1);
        EXPECT_EQ(shine->transform().localPosition.x, -150) << "still waiting";
        EXPECT_EQ(source->playCount(), plays);
        // Crosses the 1 s mark by a single frame, which is when the sound plays.
        rt.run(2);
        EXPECT_EQ(source->playCount(), plays + 1) << "the sweep sound at 1 s";
        rt.run(frames(0.25f));
        const float x = shine->transform().localPosition.x;
        EXPECT_GT(x, -150);
        EXPECT_LT(x, 150);
        rt.run(frames(0.25f) - 1);
        EXPECT_EQ(shine->transform().localPosition.x, -150) << "back at the start";
    }
}

TEST_F(AnimatorsTest, SpinnerTurnsByItsAnglesEveryFrameWhateverTheTimeScale) {
    GameObject* icon = GameObject::create("Gear");
    icon->addComponent<rotateMe>()->rotateZ = 3;
    // At half speed 10 frames still turn the icon by 10 * 3 = 30 degrees, because the angle is
    // added per frame and not per second.
    engine::Time::setTimeScale(0.5f);
    rt.run(10);
    // The time scale is global, so it goes back to 1 before the check.
    engine::Time::setTimeScale(1);
    EXPECT_NEAR(icon->transform().localEulerAngles().z, 30, 1e-3f);
}

TEST_F(AnimatorsTest, RoadsidePieceTakesTheThemeTexture) {
    // The theme number is static; it is saved here and put back at the end for other tests.
    const int theme = ReUsePooler::themeno;
    struct Case {
        int themeno;
        std::string texture;
    };
    // Two textures are given, so theme 2 has none: the renderer's texture stays empty and a
    // message is logged.
    for (const Case& c : {Case{0, "leaves"}, Case{1, "sand"}, Case{2, ""}}) {
        ReUsePooler::themeno = c.themeno;
        GameObject* piece = hidden("piece");
        piece->addComponent<engine::MeshRenderer>();
        // The leading "::" is needed: inside a test body plain Test would mean the testing::Test
        // base class.
        piece->addComponent<::Test>()->textures = {"leaves", "sand"};
        piece->setActive(true);
        LogCapture log;
        rt.step();
        EXPECT_EQ(piece->getComponent<engine::MeshRenderer>()->texture, c.texture) << c.themeno;
        // Compares two truth values, so the message must appear when the texture is missing and
        // must not appear otherwise.
        EXPECT_EQ(log.text().find("no texture") != std::string::npos, c.texture.empty());
    }
    ReUsePooler::themeno = theme;
}

namespace {
// The pointers are not owned; the objects and components belong to the engine.
struct VideoPanel {
    GameObject* root;
    GameObject* frame;
    engine::RawImage* image;
    VideoPlayer* player;
};
// With available set to false the player never becomes prepared; otherwise it is ready 1.5 s after
// being asked. The root stays hidden until the caller shows it, so the script starts with its
// image and player in place.
VideoPanel makeVideoPanel(bool available) {
    GameObject* root = GameObject::create("Promo");
    root->setActive(false);
    GameObject* frame = GameObject::create("Frame", &root->transform());
    auto* image =
        GameObject::create("Video", &frame->transform())->addComponent<engine::RawImage>();
    auto* player = root->addComponent<VideoPlayer>();
    player->clip = "promo";
    player->texture = "promo-frame";
    player->available = available;
    player->prepareSeconds = 1.5f;
    auto* script = root->addComponent<VideoPlayerScript>();
    // The script is given only the image, yet the tests watch the scale of the image's parent,
    // Frame. The image therefore has to sit directly under the frame.
    script->img = image;
    script->player = player;
    return {root, frame, image, player};
}
}  // namespace

TEST_F(AnimatorsTest, VideoThatNeverPreparesStaysHiddenAndIsPolledOncePerSecond) {
    VideoPanel v = makeVideoPanel(false);
    v.root->setActive(true);
    EXPECT_EQ(v.frame->transform().localScale, Vector3::zero());
    // 3.5 s end between two looks, so the count of four does not depend on a single frame.
    rt.run(frames(3.5f));
    EXPECT_EQ(v.player->prepareCalls(), 1) << "asked to prepare once";
    EXPECT_EQ(v.player->preparedQueries(), 4) << "at 0, 1, 2 and 3 s";
    // Without a prepared clip the frame keeps its zero scale, so no empty picture is seen.
    EXPECT_EQ(v.frame->transform().localScale, Vector3::zero());
    EXPECT_FALSE(v.player->isPlaying());
}

TEST_F(AnimatorsTest, VideoShowsAndPlaysOnceItIsPrepared) {
    VideoPanel v = makeVideoPanel(true);
    v.root->setActive(true);
    // The clip becomes ready about now, but the last look was at 1 s, so nothing shows yet.
    rt.run(frames(1.5f));
    EXPECT_EQ(v.frame->transform().localScale, Vector3::zero()) << "not ready at 1 s";
    // Takes the time to 2.1 s, just past the next look.
    rt.run(frames(0.6f));
    EXPECT_EQ(v.frame->transform().localScale, Vector3::one()) << "shown at the 2 s look";
    EXPECT_EQ(v.image->texture, "promo-frame");
    EXPECT_TRUE(v.player->isPlaying());
    const int looks = v.player->preparedQueries();
    // Two more seconds would hold two more looks if the polling went on.
    rt.run(frames(2.0f));
    EXPECT_EQ(v.player->preparedQueries(), looks) << "the routine has ended";
}
