// The hook object: where framework events meet game-specific code. A finished rewarded video
// restores a stopped game clock and asks for the next video; an early close asks for the next
// video; the toast panel gets its text here. The other hooks are empty in this game.
#pragma once

#include <string>

#include "engine/engine.hpp"

class BridgeManager_Vantrel : public engine::Behaviour {
  public:
    static BridgeManager_Vantrel* Instance;

    // Run from the main-thread queue after a rewarded video paid its reward.
    void MainThreadOnRewardedFinished();
    void OnRewardVideoMiddleClosed();
    void OnNoRewardedVideoAdsFound();
    void OnSignInEvent(bool signedIn);
    void OnFacebookShare(bool shared);
    void ShowExitPage();
    // Puts the message into the first text of the hub's toast panel (depth first).
    void ToastContent(const std::string& message);

    void Awake() override;
    void OnDestroy() override;
};
