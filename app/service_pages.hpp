// The framework's services in the scenes: the native bridge on the hub's object, the
// localization reader and handler, the rate, login and language handlers, and the framework's
// own pages (rate page, exit page, both language pages) on a canvas that survives scene
// loads; the optional login scene; and a helper that opens one of those pages for a
// screenshot.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/native_functionalities.hpp"

namespace engine {
class GameObject;
}

namespace app {

struct ServiceOptions {
    // How the plug-in's dialogs are answered (headless runs answer by policy).
    platform::NativeFunctionalities::DialogPolicy dialogs =
        platform::NativeFunctionalities::DialogPolicy::AnswerNo;
    bool login = false;  // start-up goes through the login scene
    bool nativeBridge =
        true;              // false: the base scene leaves the bridge out (tests bring their own)
    std::string openPage;  // opened once the menu is up: see kOpenablePages
};

// Pages --open-page takes.
// "friends" is the social friends page, "friends-login" the same page with its Login pressed
// (the consent panel of the social login over it).
inline constexpr const char* kOpenablePages[] = {
    "exit-dialog", "rate", "exit", "languages", "language-list", "friends", "friends-login"};
// Inline, so the command line (and its fuzz target) needs nothing else of the service pages.
inline bool isOpenablePage(const std::string& name) {
    for (const char* p : kOpenablePages)
        if (name == p) return true;
    return false;
}

// Settings for the next runs (the command line sets them before the session starts).
ServiceOptions& serviceOptions();

// The pages' documents under assets/ui/services/ and the overlay, read once per process.
struct ServiceDocuments {
    nlohmann::json overlay, rate, exit, language, languageList, login, backKeys, plugin;
    nlohmann::json friends;  // the social friends page (ui/social/friends.json)
    static const ServiceDocuments& shipped();
    static ServiceDocuments load(const std::filesystem::path& folder);
};

// The base scene's part: the bridge goes on the hub's object (before the back-button stack
// is made); the rest after it.
void addNativeBridge(engine::GameObject* hubObject);
void buildServiceObjects(const ServiceDocuments& docs);
// Gives the game's pages their back buttons (assets/ui/back_keys.json).
void attachPageBackKeys(engine::GameObject* uiRoot);

// The login scene ("LoginScene"), loaded instead of the game when the options ask for it.
void registerLoginScene(const ServiceDocuments& docs);

}  // namespace app
