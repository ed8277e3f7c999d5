// A level scene with the result pages built from the shipped page documents: the race
// controller (with its sound player), the screens on a canvas and, when asked, the framework
// hub. Tests open pages, press their buttons by name and step the frame loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/engine.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "framework/plugin_manager.hpp"
#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/ad_stack.hpp"
#include "tests/support/temp_store.hpp"

// The pages the tests open most, by their screen index.
inline constexpr int kComplete = UIManager::kLevelComplete;
inline constexpr int kFailed = UIManager::kLevelFailed;
inline constexpr int kGift = UIManager::kGiftBox;

class PagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        GameController::ResetStatics();
        UIManager::ResetStatics();
    }

    // Loads the level scene; the first frame runs every Start (the menu is up afterwards).
    // With an ad policy (JSON text) the hub comes with the whole ad layer over the stand-in
    // network, online.
    void load(bool withHub = false, const char* adPolicy = nullptr) {
        withHub_ = withHub || adPolicy;
        if (adPolicy) {
            if (PluginManager::Instance) engine::destroy(PluginManager::Instance->gameObject());
            PluginManager::Instance = nullptr;
            ad_stack::resetNetwork(adPolicy);
            withAds_ = true;
        }
        static int scenes = 0;
        const std::string name = "PagesLevel" + std::to_string(++scenes);
        engine::SceneManager::registerScene(name, [this] { build(); });
        engine::SceneManager::loadScene(name);
        rt.step();
        handle_ = engine::SceneManager::activeScene().handle;
    }

    // Runs frames for `seconds` of game time.
    void run(float seconds) {
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) rt.step();
    }

    GameController* gc() const { return GameController::main; }
    UIManager* ui() const { return GameController::main ? GameController::main->_ui : nullptr; }
    PluginManager* hub() const { return PluginManager::Instance; }

    engine::GameObject* page(int index) const { return ui()->Screens.at(index); }
    bool shown(int index) const { return page(index)->activeSelf(); }
    // The part of a page at `path`.
    engine::GameObject* part(int index, const std::string& path) const {
        engine::Transform* t = page(index)->transform().find(path);
        EXPECT_NE(t, nullptr) << "page " << index << " has no " << path;
        return t ? t->gameObject() : nullptr;
    }
    template <class T>
    T* partAs(int index, const std::string& path) const {
        engine::GameObject* o = part(index, path);
        return o ? o->getComponent<T>() : nullptr;
    }
    std::string text(int index, const std::string& path) const {
        auto* t = partAs<engine::Text>(index, path);
        return t ? t->text : "<none>";
    }
    // Presses the button at `path` as a player would; false when it is inactive or disabled.
    bool press(int index, const std::string& path) {
        auto* b = partAs<engine::Button>(index, path);
        EXPECT_NE(b, nullptr) << "no button at " << path;
        return b && b->click();
    }
    bool interactable(int index, const std::string& path) const {
        auto* b = partAs<engine::Button>(index, path);
        return b && b->interactable;
    }

    // Whether ShowMenu (or another scene reload) replaced the level since load().
    bool reloaded() const { return engine::SceneManager::activeScene().handle != handle_; }

    TempStore store;
    engine::Runtime rt{engine::Runtime::Options{7}};

  private:
    void build() {
        if (withAds_ && !PluginManager::Instance) ad_stack::build();
        withAds_ = false;
        if (withHub_ && !PluginManager::Instance)
            engine::GameObject::create("Hub")->addComponent<PluginManager>();
        if (!withHub_ && PluginManager::Instance) {
            // A hub from an earlier load survives scene loads; this level runs without one.
            engine::destroy(PluginManager::Instance->gameObject());
            PluginManager::Instance = nullptr;
        }
        engine::GameObject* g = engine::GameObject::create("GameController");
        auto* controller = g->addComponent<GameController>();
        g->addComponent<engine::AudioSource>();
        g->addComponent<engine::AudioSource>();
        g->addComponent<AudioController>();
        controller->missiontargets = {100000};
        engine::GameObject* u = engine::GameObject::create("UI");
        u->addComponent<engine::Canvas>();
        auto* screens = u->addComponent<UIManager>();
        static const char* const kFiles[] = {
            "menu",        "garage", "piggybank",    "settings", "levelcomplete",
            "levelfailed", "hud",    "missions",     "giftbox",  "specialoffer",
            "rank",        "rankup", "vehicleunlock"};
        for (const char* f : kFiles) {
            const std::string path = std::string(LANERUSH_ASSET_DIR) + "/ui/pages/" + f + ".json";
            // Pages of other screens may not exist yet; an empty page stands in.
            engine::GameObject* p = std::filesystem::exists(path)
                                        ? engine::ui::buildFile(path, &u->transform())
                                        : nullptr;
            if (!p) p = engine::GameObject::create(f, &u->transform());
            p->setActive(false);
            screens->Screens.push_back(p);
        }
        screens->winningparticles = engine::GameObject::create("winparticles");
        screens->winningparticles->setActive(false);
        screens->BindResultPages();
        controller->_ui = screens;
    }

    bool withHub_ = false;
    bool withAds_ = false;
    int handle_ = 0;
};
