// The one connection to the social network: initialises its SDK when it starts, logs the player
// in with read permissions, signs out, asks the Graph API for the player's name and picture,
// shares links and records app events. Pages learn about logins, names and pictures through the
// static events; the login dispatcher subscribes to them.
//
// A login's outcome is raised as an event: FacebookAuthenticated (with the Facebook login kind)
// when the SDK reports the player logged in, FacebookAuthenticateFailed when the login was
// cancelled or failed. Both arrive on the main thread, in the frame the SDK answers.
#pragma once

#include <string>

#include "engine/engine.hpp"
#include "engine/net.hpp"

class FacebookHandler_Vantrel : public engine::Behaviour {
  public:
    enum class SignIn { NONE = 0, Authenticattion = 1, SHARE = 2, SHAREPOPUP = 3 };

    static FacebookHandler_Vantrel* Instance;

    // Scene data: with false no new login starts.
    bool isInitialized = true;
    std::string userName;
    SignIn signIn = SignIn::NONE;
    // The fixed link FB_Share posts (a setting).
    std::string developerShareLink;

    // The events (the login dispatcher listens to them).
    static engine::Event<int>& FacebookAuthenticated();
    static engine::Event<>& FacebookAuthenticateFailed();
    static engine::Event<>& FacebookShare();
    // The picture as a UI texture name ("picture:facebook_profile").
    static engine::Event<const std::string&>& FacebookLoadPicture();
    static engine::Event<const std::string&>& FacebookLoadName();

    void Initialize();
    void Login();
    void LoginFB();
    void SignOut();
    void LoadName();
    void LoadProfilePicture();
    void FB_Share();
    void FacebookshareMainThread();
    void LogEvent(const std::string& page);
    void LogEvent(const std::string& page, int levelNo);
    // Stores a downloaded picture under `name` and returns its UI texture name, or empty when
    // the picture is not valid.
    static std::string ConvertToSprite(const std::string& name, const engine::net::Picture& p);

    // How a user id or a name shows in the log: its first characters only.
    static std::string masked(const std::string& text);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void AuthCallback();
    void ShareCallback(bool cancelled, const std::string& error, const std::string& postId);
    engine::Routine DownloadPicture(std::string url);
};
