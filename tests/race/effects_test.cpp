// The race effects: the rising bonus label, the praise word, the coin drops into the piggy bank
// with their lock, and the key flight to the key counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "presentation/r_animator.hpp"
#include "presentation/r_effects.hpp"
#include "race/ai_vehicle.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;
using engine::Vector3;

namespace {

class EffectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        GameController::ResetStatics();
        UIManager::ResetStatics();
        GameObject* g = GameObject::create("GameController");
        gc = g->addComponent<GameController>();
        ui = GameObject::create("UI")->addComponent<UIManager>();
        ui->keycount = GameObject::create("keys", &ui->transform())->addComponent<engine::Text>();
        gc->_ui = ui;
        GameObject* layer = GameObject::create("Effects");
        fx = layer->addComponent<REffects>();
        const Vector3 at[10] = {
            {-380, -20, 0}, {-160, -220, 0}, {0, -470, 0}, {0, -470, 0}, {0, -470, 0}, {}, {},
            {0, -420, 0},   {500, -20, 0},   {0, -250, 0}};
        for (int i = 0; i < 10; ++i) {
            GameObject* e = GameObject::create("fx" + std::to_string(i), &layer->transform());
            e->transform().localPosition = at[i];
            e->addComponent<engine::Image>()->color.a = 0;
            fx->animobjects.push_back(&e->transform());
        }
        GameObject::create("text", fx->animobjects[7])->addComponent<engine::Text>()->text = "+10";
        fx->animobjects[9]->gameObject()->setActive(false);
        rt.step();
    }

    engine::Transform* element(int i) const { return fx->animobjects[static_cast<size_t>(i)]; }
    float alpha(int i) const {
        return element(i)->gameObject()->getComponent<engine::Image>()->color.a;
    }
    // Steps until `seconds` of game time have passed.
    void runSeconds(float seconds) { rt.run(static_cast<int>(seconds * 60.0f + 0.5f)); }

    TempStore store;
    engine::Runtime rt;
    GameController* gc = nullptr;
    UIManager* ui = nullptr;
    REffects* fx = nullptr;
};

}  // namespace

TEST_F(EffectsTest, StartRemembersTheElementsAndHidesTheKey) {
    EXPECT_EQ(REffects::main, fx);
    EXPECT_EQ(fx->coinsinitpos, Vector3(0, -470, 0));
    EXPECT_EQ(fx->overtakeinit, Vector3(0, -420, 0));
    EXPECT_EQ(fx->keyendpos, Vector3(500, -20, 0));
    EXPECT_EQ(element(8)->localScale, Vector3::zero());
    EXPECT_EQ(fx->animtype, 0);
}

TEST_F(EffectsTest, BonusLabelRisesFiftyUnitsWhileFadingAndRestartsOnTheNextOvertake) {
    engine::Text* text = element(7)->getChild(0)->gameObject()->getComponent<engine::Text>();
    fx->OvertakeBonus();
    runSeconds(0.3f);
    const float risen = element(7)->position().y - fx->overtakeinit.y;
    EXPECT_GT(risen, 0.0f);
    EXPECT_LT(risen, 50.0f);
    EXPECT_NEAR(alpha(7), 1 - risen / 50, 1e-3f) << "fades as it rises";
    EXPECT_NEAR(text->color.a, alpha(7), 1e-6f) << "the text fades with the image";

    fx->OvertakeBonus();  // a second overtake starts the label again
    rt.step();
    EXPECT_LT(element(7)->position().y - fx->overtakeinit.y, risen);
    runSeconds(1.1f);
    expectNear(element(7)->position(), fx->overtakeinit + Vector3(0, 50, 0), "at the top");
    EXPECT_NEAR(alpha(7), 0.0f, 1e-6f);
    EXPECT_NEAR(text->color.a, 0.0f, 1e-6f);
}

TEST_F(EffectsTest, AppreciationShowsThePraiseWord) {
    fx->ShowAppreciation();
    EXPECT_TRUE(element(9)->gameObject()->activeSelf());
}

// The coins fly for 1.0, 1.4 and 1.8 s; the drop lock lasts 1.5 s, so the third coin lands
// after the lock is gone.
TEST_F(EffectsTest, PiggyDropsAreStaggeredAndLockedForOneAndAHalfSeconds) {
    const Vector3 piggy = element(0)->position();
    fx->DropCoinsInPiggy();
    ASSERT_EQ(fx->melements.size(), 3u);
    EXPECT_EQ(fx->melements[0].totaltime, 1.0f);
    EXPECT_FLOAT_EQ(fx->melements[1].totaltime, 1.4f);
    EXPECT_FLOAT_EQ(fx->melements[2].totaltime, 1.8f);
    EXPECT_EQ(fx->animtype, 1);
    EXPECT_TRUE(fx->isact);

    // Frame by frame: when each flight ends, when the lock goes, and a second drop inside the
    // lock.
    int landed[3] = {-1, -1, -1};
    int unlocked = -1, idle = -1;
    for (int frame = 1; frame <= 130 && idle < 0; ++frame) {
        rt.step();
        if (frame == 60) {
            fx->DropCoinsInPiggy();
            EXPECT_EQ(fx->melements.size(), 3u) << "a drop within the lock drops nothing";
        }
        for (int i = 0; i < 3; ++i)
            if (landed[i] < 0 && !fx->melements[static_cast<size_t>(i)].act) landed[i] = frame;
        if (unlocked < 0 && !fx->isact) unlocked = frame;
        if (fx->animtype == 0) idle = frame;
    }
    const int expected[3] = {60, 84, 108};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(landed[i], expected[i], 1) << "coin " << i + 1 << " lands at its time";
    EXPECT_EQ(unlocked, 90) << "the lock lasts 1.5 s";
    EXPECT_GT(landed[2], unlocked);
    EXPECT_EQ(idle, landed[2]) << "idle in the frame the last flight ends";
    // Finished flights are stepped on while others run, so they sit on the piggy bank; the
    // last one stops with the step that ended it, a frame's ease-out short of it.
    expectNear(element(2)->position(), piggy, "coin 1 on the piggy bank");
    expectNear(element(3)->position(), piggy, "coin 2 on the piggy bank");
    expectNear(element(4)->position(), piggy, "coin 3 at the piggy bank", 0.1f);
    for (int i = 2; i <= 4; ++i) EXPECT_NEAR(alpha(i), 0.0f, 1e-6f) << "faded out";

    fx->DropCoinsInPiggy();
    EXPECT_EQ(fx->melements.size(), 6u) << "records are appended, never removed";
    EXPECT_EQ(fx->piggyDropCount, 2);
}

TEST_F(EffectsTest, FinishedFlightsStayAtTheirEndFullyFaded) {
    const Vector3 piggy = element(0)->position();
    fx->DropCoinsInPiggy();
    runSeconds(1.2f);
    element(2)->setPosition({1, 2, 3});  // moved by someone else while coin 3 still flies
    rt.step();
    expectNear(element(2)->position(), piggy, "a finished flight is stepped again");
    EXPECT_NEAR(alpha(2), 0.0f, 1e-6f);
}

TEST_F(EffectsTest, KeyFliesFromAboveTheLabelToTheCounterInOneAndAHalfSeconds) {
    GameController::setKeysAvailable(1);
    ui->ActivateIngameKey(0);
    fx->KeyCollect();
    EXPECT_EQ(element(8)->localScale, Vector3::one());
    ASSERT_NE(element(8)->gameObject()->getComponent<RAnimator>(), nullptr);
    rt.step();
    expectNear(element(8)->position(), fx->overtakeinit + Vector3(0, 50, 0),
               "starts 50 units above the label");
    rt.run(88);
    EXPECT_EQ(ui->keycount->text, "0") << "the counter waits for the key";
    EXPECT_NE(element(8)->localScale, Vector3::zero());
    rt.step();
    expectNear(element(8)->position(), fx->keyendpos, "arrives at the counter");
    EXPECT_EQ(element(8)->localScale, Vector3::zero());
    EXPECT_EQ(element(8)->gameObject()->getComponent<RAnimator>(), nullptr);
    EXPECT_EQ(ui->keycount->text, "1");
}

TEST_F(EffectsTest, DisablekeyHidesTheIconAndShowsTheKeysHeld) {
    GameController::setKeysAvailable(3);
    element(8)->localScale = Vector3::one();
    fx->Disablekey();
    EXPECT_EQ(element(8)->localScale, Vector3::zero());
    EXPECT_EQ(ui->keycount->text, "3");
}

// The race controller's overtake pass asks for a drop at every third overtake of the level; a
// drop asked for while the previous one is still locked drops nothing.
TEST_F(EffectsTest, EveryThirdOvertakeDropsCoinsUnlessTheLastDropIsStillLocked) {
    GameObject* car = GameObject::create("traffic");
    GameObject::create("body", &car->transform());
    GameObject* collectable = GameObject::create("collectable", &car->transform());
    GameObject::create("can", &collectable->transform());
    GameObject::create("key", &collectable->transform());
    auto* ai = car->addComponent<AIVehicle>();
    ai->collectable = collectable;
    gc->_vehicles = {ai};
    gc->vehlen = 1;

    struct Case {
        const char* what;
        int gap;  // frames between overtakes
        std::vector<int> dropping;
    };
    const Case cases[] = {
        {"0.6 s apart: every third overtake drops", 36, {3, 6, 9}},
        {"0.2 s apart: the 6th and 9th come within the lock", 12, {3}},
        {"0.4 s apart: the 6th comes 1.2 s after, the 9th 2.4 s after", 24, {3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runSeconds(2.0f);  // the previous case's lock is gone
        ASSERT_FALSE(fx->isact);
        GameController::overtakevehiclecount = 0;
        std::vector<int> dropped;
        for (int n = 1; n <= 9; ++n) {
            const size_t flights = fx->melements.size();
            // The player passes the vehicle; the pass runs in this frame.
            ai->targetid = 0;
            ai->IsInPlayerDirection = true;
            ai->overtaken = false;
            Player::currentid = 3;
            gc->counter = 1;
            rt.step();
            ASSERT_EQ(GameController::overtakevehiclecount, n);
            if (fx->melements.size() != flights) {
                EXPECT_EQ(fx->melements.size(), flights + 3) << "three coins";
                dropped.push_back(n);
            }
            rt.run(c.gap - 1);
        }
        EXPECT_EQ(dropped, c.dropping);
    }
}
