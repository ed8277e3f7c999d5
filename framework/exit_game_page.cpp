/*
 * Runs the exit page: it shows the promoted game's picture and keeps a back-press record on the
 * shared stack while the page is open. OnEnable pushes a record whose handler is cancleQuit, so a
 * back press and the stay button can share one path, which removes the record and hides the page.
 */
#include "framework/exit_game_page.hpp"

#include "engine/engine.hpp"
#include "engine/picture_store.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "platform/url_opener.hpp"

namespace {
constexpr const char* kExitBackOwner = "ExitGamePage";
constexpr const char* kPictureName = "exit_game";
}  // namespace

void ExitGamePage::Start() {
    // The promoted game's picture, once the hub has downloaded it; until then the page keeps
    // its placeholder.
    PluginManager* hub = PluginManager::Instance;
    if (!exitTexture || !hub || !hub->gameExitTexture.valid()) return;
    const auto& picture = hub->gameExitTexture;
    if (!engine::PictureStore::put(kPictureName, picture.width, picture.height, picture.rgba))
        return;
    exitTexture->texture = engine::PictureStore::textureName(kPictureName);
    exitTexture->uvMin = {0, 0};
    exitTexture->uvMax = {1, 1};
}

void ExitGamePage::OnEnable() {
    StackManager* stack = StackManager::Registered();
    if (!stack) return;
    // Enabling the page again while its record is still last must not add a second one.
    if (hasCallMethod && stack->IsLast(kExitBackOwner)) return;
    // The handler holds a plain pointer to this page, so the page must outlive its record on the
    // stack.
    callMethod = CallMethod::NonParameterized([this] { cancleQuit(); });
    callMethod.owner = kExitBackOwner;
    hasCallMethod = true;
    stack->Push(callMethod);
}

void ExitGamePage::onExitPage() {
    engine::Application::quit();
}

void ExitGamePage::cancleQuit() {
    // RemoveLast names no owner, so this relies on the page's record being the last entry.
    if (VantrelLibHandler_Vantrel::Instance)
        if (StackManager* stack = StackManager::Registered()) stack->RemoveLast();
    gameObject()->setActive(false);
}

void ExitGamePage::openExitgameURL() {
    if (!ServerDataHandler::Instance) return;
    platform::UrlOpener::open("market://details?id=" +
                              ServerDataHandler::Instance->BaseData.ExitGame.gamePackage);
}
