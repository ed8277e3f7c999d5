// The login dispatcher: guest, Facebook and Twitter logins, and five events pages subscribe
// to whatever the login kind. While enabled it listens to the Facebook handler's events
// (through the services hooks). The login kind survives restarts under
// "login_page_authetication_type" (1 Facebook, 2 Twitter).
#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/runtime.hpp"

class LoginHandler : public engine::Behaviour {
  public:
    enum class LoginType { GUEST = 0, FACEBOOK = 1, TWITTER = 2 };

    static LoginHandler* Instance;
    LoginType loginType = LoginType::GUEST;

    static engine::Event<>& Authenticated();
    static engine::Event<>& AuthenticateFailed();
    static engine::Event<>& Share();
    static engine::Event<const std::string&>& LoadPicture();  // empty: no picture
    static engine::Event<const std::string&>& LoadName();

    void Login(LoginType type);
    static int getAuthenticatedType();
    static bool isAuthenticated();
    void SignOut();

    void OnFacebookAuthenticated(int type);
    void OnFacebookAuthenticationFailed();
    void OnFacebookLoadName(const std::string& name);
    void OnFacebookLoadPicture(const std::string& picture);
    void FacebookShare();
    void OnTwitterAuthenticated(int type);
    void OnTwitterAuthenticationFailed();
    void OnTwitterLoadName(const std::string& name);
    void OnTwitterLoadPicture(const std::string& picture);
    void twitterShare();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    int tokens_[5] = {};
};
