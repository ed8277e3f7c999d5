// The friends page: the login and request buttons, the select-all switch, the ask-selected
// button, the app requests grouped by friend, and the selected friends. Once the player is
// logged in, the page asks the Graph API for the friends list and the app requests and hands
// the list to the rows (FacebookFriendsHandler).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "social/facebook_records.hpp"

class FacebookRequestFriendsHandler : public engine::Behaviour {
  public:
    static FacebookRequestFriendsHandler* Instance;

    engine::GameObject* m_FacebookLoginButton = nullptr;
    engine::GameObject* m_FacebookRequestButton = nullptr;
    engine::Toggle* SelectAll = nullptr;
    engine::Button* AskSelectedButton = nullptr;
    ::AppRequests AppRequests;
    ::FacebookFriends FacebookFriends;
    std::map<std::string, AppRequestsAskGet> AppRequestsByFriend;
    std::string AccessToken;  // a configuration value no operation reads
    std::vector<std::string> selectedFriends;

    // A friends list has arrived.
    static engine::Event<const ::FacebookFriends&>& OnFacebookFriendsLoaded();

    // The page from its document, opened over the game (one at a time); null when the
    // document is missing.
    static engine::GameObject* Open(const nlohmann::json& document);

    void LoginButton();
    void AskSelected();
    void DivideAppRequestByFriend(const ::AppRequests& ignored);
    void deleteEmptyRequests();
    void OnAuthenticated();
    void OnAuthenticateFailed();
    void LoadName(const std::string& name);
    void GetAllAppRequests() {}
    void SendGameRequestToFriends() {}
    void DeleteRequest(const std::string&) {}
    void GetGameAuthenticatedAllFriends() {}
    // Asks the Graph API for the app requests, then the friends (our choice: nothing else in
    // the game asks for them).
    void FetchFriendsAndRequests();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    int tokens_[3] = {};
    int selectAllToken_ = 0;
};
