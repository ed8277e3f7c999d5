// Fills the friends list: one row (a copy of `ItemPrefab`, with a UserItem) per friend of a
// friends list that arrives.
#pragma once

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "social/facebook_records.hpp"

class FacebookFriendsHandler : public engine::Behaviour {
  public:
    static FacebookFriendsHandler* Instance;

    engine::ScrollRect* ScrollView = nullptr;
    engine::GameObject* Content = nullptr;
    engine::GameObject* ItemPrefab = nullptr;
    float rowHeight = 92;

    void OnFacebookFriendsLoaded(const FacebookFriends& friends);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    int token_ = 0;
    int rows_ = 0;
};
