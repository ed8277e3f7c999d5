// The login page: a privacy-policy and a user-agreement check box, a language button and the
// guest, Facebook and Twitter buttons. A login goes ahead only with both boxes ticked; once
// it succeeds (or a Facebook login fails) the hub's next scene loads.
#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

class LoginSceneCalls : public engine::Behaviour {
  public:
    engine::GameObject* Loading = nullptr;
    engine::Toggle* privacyPolicyCheckbox = nullptr;
    engine::Toggle* userAgreementCheckbox = nullptr;
    engine::GameObject* LanguageSelection = nullptr;
    std::string privacyPolicyUrl;
    std::string userAgreementUrl;

    bool CheckAgreements();
    void Guest();
    void Facebook();
    void Twitter();
    void PrivacyPolicy();
    void UserAgreements();
    void OnAuthenticated();
    void OnAuthentionFailed();
    void OnLanguageSelectionClick();

    void OnEnable() override;
    void OnDisable() override;

  private:
    void loadNext();
    int authToken_ = 0, failToken_ = 0;
};
