/*
 * Builds the friends page from its UI document and reacts to login events while the page is
 * enabled. Open wires the buttons and adds the component that shows the friend rows. A successful
 * login swaps the buttons and starts two chained Graph requests, first for app requests, then for
 * friends. The first answer is grouped by sender, the second is passed on through the static
 * OnFacebookFriendsLoaded event, so the page and the row list need no direct call between them.
 */
#include "social/facebook_request_friends_handler.hpp"

#include <spdlog/spdlog.h>

#include "engine/ui_document.hpp"
#include "framework/language_handler.hpp"
#include "framework/login_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/social_sdk.hpp"
#include "social/facebook_friends_handler.hpp"

FacebookRequestFriendsHandler* FacebookRequestFriendsHandler::Instance = nullptr;

engine::Event<const FacebookFriends&>& FacebookRequestFriendsHandler::OnFacebookFriendsLoaded() {
    // A function-local static is built on the first call, so subscribers can come in any order.
    // The leading :: is needed because the class has a member with the same name as the type.
    static engine::Event<const ::FacebookFriends&> event;
    return event;
}

engine::GameObject* FacebookRequestFriendsHandler::Open(const nlohmann::json& document) {
    // While a page is open, a second call returns that page's object and ignores the document it
    // was given.
    if (Instance) return Instance->gameObject();
    engine::GameObject* root = engine::ui::build(document, nullptr, "ui/friends.json");
    if (!root) {
        spdlog::error("friends page: its document is missing or broken");
        return nullptr;
    }
    auto* page = root->addComponent<FacebookRequestFriendsHandler>();
    // Parts of the document are optional: whatever is not found stays null, and the later methods
    // test for that before use.
    page->m_FacebookLoginButton = root->transform().find("Panel/Login")
                                      ? root->transform().find("Panel/Login")->gameObject()
                                      : nullptr;
    page->m_FacebookRequestButton = root->transform().find("Panel/Request")
                                        ? root->transform().find("Panel/Request")->gameObject()
                                        : nullptr;
    page->SelectAll = engine::ui::find<engine::Toggle>(root, "Panel/SelectAll");
    page->AskSelectedButton = engine::ui::find<engine::Button>(root, "Panel/AskSelected");
    if (page->SelectAll) page->SelectAll->interactable = false;
    if (page->AskSelectedButton) {
        page->AskSelectedButton->interactable = false;
        page->AskSelectedButton->onClick.subscribe([page] { page->AskSelected(); });
    }
    if (auto* login = engine::ui::find<engine::Button>(root, "Panel/Login"))
        login->onClick.subscribe([page] { page->LoginButton(); });
    if (auto* close = engine::ui::find<engine::Button>(root, "Panel/Close"))
        close->onClick.subscribe([root] { engine::destroy(root); });

    // The row handler sits on the list's own object, next to its ScrollRect. The row template is
    // taken from the panel, outside Content, so the select-all loop over Content's children does
    // not meet it there.
    if (engine::Transform* list = root->transform().find("Panel/List")) {
        auto* friends = list->gameObject()->addComponent<FacebookFriendsHandler>();
        friends->ScrollView = list->gameObject()->getComponent<engine::ScrollRect>();
        if (auto* c = list->find("Content")) friends->Content = c->gameObject();
        if (auto* t = root->transform().find("Panel/ItemPrefab"))
            friends->ItemPrefab = t->gameObject();
    }
    return root;
}

void FacebookRequestFriendsHandler::Awake() {
    Instance = this;
}

void FacebookRequestFriendsHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void FacebookRequestFriendsHandler::OnEnable() {
    // Each slot of tokens_ belongs to one event, and OnDisable must use the same slots. The
    // lambdas capture `this` while the events are static, so a subscription left in place could
    // call into a destroyed page.
    tokens_[0] = LoginHandler::Authenticated().subscribe([this] { OnAuthenticated(); });
    tokens_[1] = LoginHandler::AuthenticateFailed().subscribe([this] { OnAuthenticateFailed(); });
    tokens_[2] = LoginHandler::LoadName().subscribe([this](const std::string& n) { LoadName(n); });
}

void FacebookRequestFriendsHandler::OnDisable() {
    LoginHandler::Authenticated().unsubscribe(tokens_[0]);
    LoginHandler::AuthenticateFailed().unsubscribe(tokens_[1]);
    LoginHandler::LoadName().unsubscribe(tokens_[2]);
}

void FacebookRequestFriendsHandler::Start() {
    // A player who last used Facebook is logged in again without pressing the button. The page
    // learns the outcome through the subscriptions made in OnEnable, so those must exist first.
    if (LoginHandler::getAuthenticatedType() ==
            static_cast<int>(LoginHandler::LoginType::FACEBOOK) &&
        LoginHandler::Instance)
        LoginHandler::Instance->Login(LoginHandler::LoginType::FACEBOOK);
    if (SelectAll) {
        selectAllToken_ = SelectAll->onValueChanged.subscribe([](bool on) {
            // The list is looked up at each change, not captured, because its handler can be gone
            // or replaced by then. Rows without a "CheckBox" toggle are skipped.
            auto* list = FacebookFriendsHandler::Instance;
            if (!list || !list->Content) return;
            engine::Transform& content = list->Content->transform();
            for (int i = 0; i < content.childCount(); ++i) {
                engine::GameObject* row = content.getChild(i)->gameObject();
                if (auto* box = engine::ui::find<engine::Toggle>(row, "CheckBox")) box->setIsOn(on);
            }
        });
    }
}

void FacebookRequestFriendsHandler::LoginButton() {
    if (LoginHandler::Instance) LoginHandler::Instance->Login(LoginHandler::LoginType::FACEBOOK);
}

void FacebookRequestFriendsHandler::AskSelected() {
    if (!selectedFriends.empty() || !PluginManager::Instance) return;
    PluginManager::Instance->ShowToast(
        LanguageHandler::GetCurrentLanguageText("Please Select At Least One Friend"));
}

// Works on the stored AppRequests member and ignores its argument, so the member has to be
// assigned before the call, as FetchFriendsAndRequests does.
void FacebookRequestFriendsHandler::DivideAppRequestByFriend(const ::AppRequests&) {
    GroupAppRequestsBySender(AppRequests, AppRequestsByFriend);
}

// Removes nothing: it adds up the requests without data over all senders and logs the sum, so
// senders with 1 and 3 of them give 4.
void FacebookRequestFriendsHandler::deleteEmptyRequests() {
    size_t empty = 0;
    for (const auto& entry : AppRequestsByFriend) empty += entry.second.empty.size();
    spdlog::debug("friends page: {} requests without data (none is deleted)", empty);
}

void FacebookRequestFriendsHandler::OnAuthenticated() {
    if (m_FacebookLoginButton) m_FacebookLoginButton->setActive(false);
    if (m_FacebookRequestButton) m_FacebookRequestButton->setActive(true);
    FetchFriendsAndRequests();
}

void FacebookRequestFriendsHandler::OnAuthenticateFailed() {
    if (m_FacebookLoginButton) m_FacebookLoginButton->setActive(false);
}

void FacebookRequestFriendsHandler::LoadName(const std::string& name) {
    // The name is the player's own; only its first letters reach the log.
    spdlog::error("friends page: logged in as {}",
                  name.substr(0, std::min<size_t>(3, name.size())) + "...");
}

void FacebookRequestFriendsHandler::FetchFriendsAndRequests() {
    using Sdk = platform::SocialSdk;
    // The answers can arrive after the page was closed. The Ref lets each callback notice that and
    // stop, where a plain `this` would dangle.
    const engine::Ref<FacebookRequestFriendsHandler> self(this);
    Sdk::instance().API("me/apprequests", [self](const Sdk::GraphResult& r) {
        if (!self) return;
        // An error is logged but does not end the chain. A reply that is not a JSON object becomes
        // an empty record, and the friends are still requested.
        if (!r.error.empty()) spdlog::error("friends page: app requests: {}", r.error);
        self->AppRequests = parseGraphRecord<::AppRequests>(r.raw);
        self->DivideAppRequestByFriend(self->AppRequests);
        Sdk::instance().API("me/friends?fields=id,name", [self](const Sdk::GraphResult& f) {
            if (!self) return;
            if (!f.error.empty()) spdlog::error("friends page: friends: {}", f.error);
            self->FacebookFriends = parseGraphRecord<::FacebookFriends>(f.raw);
            // Listeners get a reference to the page's member, so the list is stored before the
            // event is raised.
            OnFacebookFriendsLoaded()(self->FacebookFriends);
        });
    });
}
