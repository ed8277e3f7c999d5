/*
 * Drives one row of the friends list. Bind looks up the widgets and has to run before Start, which
 * subscribes to the check box only if Bind found one; OnDestroy ends that subscription. Ticking
 * edits the selection shared through the page singleton, and ticks are ignored while there is no
 * page.
 */
#include "social/user_item.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/ui_document.hpp"
#include "social/facebook_handler_vantrel.hpp"
#include "social/facebook_request_friends_handler.hpp"

void UserItem::Bind() {
    engine::GameObject* row = gameObject();
    Name = engine::ui::find<engine::Text>(row, "Name");
    ProfilePicture = engine::ui::find<engine::RawImage>(row, "ProfilePicture");
    checkBox = engine::ui::find<engine::Toggle>(row, "CheckBox");
    ReceiveButton = engine::ui::find<engine::Button>(row, "Receive");
    SendButton = engine::ui::find<engine::Button>(row, "Send");
    if (ReceiveButton) {
        ReceiveButton->interactable = false;
        ReceiveButton->onClick.subscribe([this] { Receive(); });
    }
    if (SendButton) {
        SendButton->interactable = false;
        SendButton->onClick.subscribe([this] { Send(); });
    }
}

// The check box adds the friend to the page's selection, and takes it out again.
void UserItem::Start() {
    if (!checkBox) return;
    toggleToken_ = checkBox->onValueChanged.subscribe([this](bool on) {
        // Looked up on every change and not once in Start, because the page may come or go while
        // the row lives.
        auto* page = FacebookRequestFriendsHandler::Instance;
        if (!page) return;
        auto& selected = page->selectedFriends;
        if (on) {
            selected.push_back(userID);
        } else if (auto it = std::find(selected.begin(), selected.end(), userID);
                   it != selected.end()) {
            selected.erase(it);
        }
    });
}

void UserItem::OnDestroy() {
    // The handler captures this, so it must not outlive the row; the check box itself may already
    // be destroyed, hence the isAlive test.
    if (checkBox && engine::isAlive(checkBox)) checkBox->onValueChanged.unsubscribe(toggleToken_);
}

void UserItem::Receive() {
    if (ReceiveButton) ReceiveButton->interactable = false;
    auto* page = FacebookRequestFriendsHandler::Instance;
    if (!page) return;
    auto it = page->AppRequestsByFriend.find(userID);
    if (it == page->AppRequestsByFriend.end()) return;
    for (const AppRequest& r : it->second.gives) spdlog::error("{}", r.id);
}

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle after the co_await. On failure it ends without calling back.
engine::Routine UserItem::DownloadPicture(
    std::string url, std::function<void(const engine::net::Picture&)> callback) {
    auto request = engine::net::getPicture(url);
    co_await engine::wait::done(request);
    if (request->failed() || !request->picture().valid()) co_return;
    if (callback) callback(request->picture());
}

void UserItem::MyPictureCallback(const engine::net::Picture& texture) {
    PlayerProfilePic = FacebookHandler_Vantrel::ConvertToSprite("friend_" + userID, texture);
    if (ProfilePicture) ProfilePicture->texture = PlayerProfilePic;
}
