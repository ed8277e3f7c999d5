// When a loaded scene may be drawn: never in the waiting scene, and in any other scene only
// once it has run a whole frame of its own.
#include <gtest/gtest.h>

#include "app/scene_readiness.hpp"
#include "engine/engine.hpp"

TEST(SceneReadiness, AScenesFirstPictureIsAfterItsFirstFrame) {
    engine::Runtime rt;
    const int waiting = engine::SceneManager::registerScene("Waiting", [] {});
    const int game =
        engine::SceneManager::registerScene("Game", [] { engine::GameObject::create("thing"); });
    app::SceneReadiness readiness(waiting);
    const auto step = [&] {
        readiness.beforeStep();
        rt.step();
    };
    engine::SceneManager::loadScene(waiting);
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_FALSE(readiness.ready()) << "the waiting scene has nothing to show";
    }
    // A load asked for inside a frame replaces the scene at that frame's end: the frame that
    // loaded it is not yet a picture of it.
    struct Loader : engine::Behaviour {
        int target = 0;
        void Update() override { engine::SceneManager::loadScene(target); }
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* loader = engine::GameObject::create("loader")->addComponent<Loader>();
        loader->target = game;
        step();
        ASSERT_EQ(engine::SceneManager::activeScene().buildIndex, game);
        EXPECT_FALSE(readiness.ready());
        step();
        EXPECT_TRUE(readiness.ready());
        step();
        EXPECT_TRUE(readiness.ready());
    }
}
