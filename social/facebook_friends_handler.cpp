/*
 * Fills a scrolling list with one row per friend whenever the friends-loaded event fires. The
 * subscription lasts from OnEnable to OnDisable, and each event appends its batch below the rows
 * already there, with rows_ carrying the running count. Pictures arrive later: a Graph API reply
 * gives the address, then a coroutine on the row's UserItem downloads the image.
 */
#include "social/facebook_friends_handler.hpp"

#include <nlohmann/json.hpp>

#include "engine/json_file.hpp"
#include "engine/ui_document.hpp"
#include "platform/social_sdk.hpp"
#include "social/facebook_request_friends_handler.hpp"
#include "social/user_item.hpp"

FacebookFriendsHandler* FacebookFriendsHandler::Instance = nullptr;

void FacebookFriendsHandler::Awake() {
    Instance = this;
}

void FacebookFriendsHandler::OnDestroy() {
    // A newer instance may have taken the slot already, so only the current holder clears it.
    if (Instance == this) Instance = nullptr;
}

void FacebookFriendsHandler::OnEnable() {
    token_ = FacebookRequestFriendsHandler::OnFacebookFriendsLoaded().subscribe(
        [this](const FacebookFriends& f) { OnFacebookFriendsLoaded(f); });
}

void FacebookFriendsHandler::OnDisable() {
    // The handler captures a bare this, so it must not stay subscribed beyond this object's life.
    FacebookRequestFriendsHandler::OnFacebookFriendsLoaded().unsubscribe(token_);
}

void FacebookFriendsHandler::OnFacebookFriendsLoaded(const FacebookFriends& friends) {
    auto* page = FacebookRequestFriendsHandler::Instance;
    if (!friends.data.empty() && page) {
        if (page->SelectAll) page->SelectAll->interactable = true;
        if (page->AskSelectedButton) page->AskSelectedButton->interactable = true;
    }
    if (!Content || !ItemPrefab) return;
    // An empty batch after earlier rows must not bring the notice back, hence the rows_ test.
    if (auto* empty = Content->transform().parent()->find("Empty"))
        empty->gameObject()->setActive(friends.data.empty() && rows_ == 0);
    for (size_t i = 0; i < friends.data.size(); ++i) {
        const User& user = friends.data[i];
        engine::GameObject* row = engine::instantiate(*ItemPrefab, &Content->transform());
        row->setActive(true);
        row->transform().localScale = engine::Vector3::one();
        // With rows_ at 2, the new row sits at -2 * rowHeight, under the first two.
        if (auto* rect = row->getComponent<engine::RectTransform>())
            rect->setAnchoredPosition({0, -rowHeight * static_cast<float>(rows_)});
        ++rows_;
        auto* item = row->addComponent<UserItem>();
        item->Bind();
        // Restarts at 0 with each batch, unlike rows_.
        item->itemIndex = static_cast<int>(i);
        if (item->Name) item->Name->text = user.name;
        item->userID = user.id;
        if (page) {
            // A friend without an entry keeps the prefab's button states.
            auto it = page->AppRequestsByFriend.find(user.id);
            if (it != page->AppRequestsByFriend.end()) {
                if (item->SendButton) item->SendButton->interactable = !it->second.asks.empty();
                if (item->ReceiveButton)
                    item->ReceiveButton->interactable = !it->second.gives.empty();
            }
        }
        // The friend's picture: its address from the Graph API, then the picture itself.
        const std::string id = user.id;
        platform::SocialSdk::instance().API(
            "/" + id + "/picture?width=64&height=64&redirect=false",
            [row =
                 engine::Ref<engine::GameObject>(row)](const platform::SocialSdk::GraphResult& r) {
                // The row may be destroyed before the reply comes; the Ref then tests false.
                if (!row || !r.error.empty()) return;
                auto* it = row->getComponent<UserItem>();
                // Parsing without exceptions turns malformed text into a discarded value, which
                // fails is_object() below.
                const auto doc = nlohmann::json::parse(r.raw, nullptr, false);
                if (!it || !doc.is_object() || !doc.contains("data") || !doc["data"].is_object())
                    return;
                const std::string url =
                    engine::JsonFields(doc, "social: picture reply").fields("data").text("url", "");
                it->startCoroutine(it->DownloadPicture(
                    url, [it](const engine::net::Picture& p) { it->MyPictureCallback(p); }));
            });
    }
    if (auto* rect = Content->getComponent<engine::RectTransform>())
        rect->sizeDelta.y = rowHeight * static_cast<float>(rows_);
}
