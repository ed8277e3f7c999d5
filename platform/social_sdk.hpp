// Our stand-in for the social network's SDK: initialise, log in with read permissions behind a
// consent step, an access token kept in the data folder (readable by its owner only), log out,
// link sharing, Graph requests against a configurable base address, and app events written to
// "social/app_events.jsonl" in the data folder.
//
// Work that takes time (the consent step, Graph requests over engine/net) finishes on other
// threads or later frames; every callback is handed back on the main thread by pump(), which
// the social handler calls every frame (also at time scale 0, while the SDK's own screens hide
// the game).
//
// By default nothing leaves the machine: with no Graph address set, Graph requests fail with
// "no Graph address set". The consent step is answered by a presenter (the window's consent
// panel) or, headless, by policy.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net.hpp"
#include "platform/callback_queue.hpp"

namespace platform {

class SocialSdk {
  public:
    struct AccessToken {
        std::string userId;
        std::string tokenString;
        std::vector<std::string> permissions;
    };
    struct LoginResult {
        bool cancelled = false;
        std::string error;
    };
    struct ShareResult {
        bool cancelled = false;
        std::string error;
        std::string postId;
    };
    struct GraphResult {
        std::string raw;
        std::string error;
    };
    enum class ShareDialogMode { Automatic, Native, Web };
    enum class Consent { Accept, Cancel };

    // Shows the consent panel and calls `answer` once with the player's choice.
    using ConsentPresenter = std::function<void(const std::vector<std::string>& permissions,
                                                std::function<void(Consent)> answer)>;

    static SocialSdk& instance();

    // Initialises; `onInitComplete` and `onHideUnity(shown)` come back through pump().
    void Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity);
    bool IsInitialized() const;
    void ActivateApp();
    bool IsLoggedIn() const;
    // Asks for consent, then stores a new token with the asked permissions.
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> callback);
    std::optional<AccessToken> CurrentAccessToken() const;
    void LogOut();
    void ShareLink(const std::string& link, const std::string& title,
                   const std::string& description, const std::string& picture,
                   std::function<void(const ShareResult&)> callback);
    void SetShareDialogMode(ShareDialogMode mode);
    ShareDialogMode shareDialogMode() const;
    // GET `path` ("me?fields=name", "/me/picture?...") on the Graph base address.
    void API(const std::string& path, std::function<void(const GraphResult&)> callback);
    void LogAppEvent(const std::string& name, float value,
                     const std::map<std::string, std::string>& parameters);

    // Runs the callbacks that are ready, on the calling (main) thread.
    void pump();

    // Settings.
    void setGraphBaseUrl(std::string url);                 // "http://127.0.0.1:8080"; empty: off
    void setConsentPresenter(ConsentPresenter presenter);  // null: the policy answers
    void setConsentPolicy(Consent answer);
    // What a share answers (the window has no share sheet of its own): a posted link with an id.
    void setShareOutcome(ShareResult result);
    // The folder of the token file and the event log (the data folder's "social").
    std::filesystem::path folder() const;
    // Forgets everything in memory (tests); the token file stays.
    void reset();

  private:
    SocialSdk() = default;
    void post(std::function<void()> fn);
    void saveToken(const AccessToken& token);
    std::optional<AccessToken> loadToken() const;

    mutable std::mutex lock_;
    CallbackQueue callbacks_;
    bool initialized_ = false;
    ShareDialogMode shareMode_ = ShareDialogMode::Automatic;
    std::string graphBase_;
    struct PendingGraph {
        std::shared_ptr<engine::net::Request> request;
        std::function<void(const GraphResult&)> callback;
    };
    std::vector<PendingGraph> graph_;  // main thread only
    ConsentPresenter presenter_;
    Consent policy_ = Consent::Cancel;
    ShareResult shareOutcome_;
    std::function<void(bool)> presenterHide_;  // the game's "shown / hidden" callback
    mutable std::optional<std::optional<AccessToken>> tokenCache_;
};

}  // namespace platform
