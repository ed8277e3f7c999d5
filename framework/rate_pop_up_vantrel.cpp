/*
 * Runs the rate page from opening to closing. Enabling it clears the stars and pushes a back-press
 * entry; a star click then chooses which of two buttons is offered. Each button handler closes the
 * page first, which also takes the back entry off the stack, and then reports the click. Rating
 * and thanking mark the game as rated, while closing leaves it unrated, so the page can be offered
 * again.
 */
#include "framework/rate_pop_up_vantrel.hpp"

#include "framework/game_data_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"

RatePopUp_Vantrel* RatePopUp_Vantrel::Instance = nullptr;

namespace {

constexpr const char* kRateBackOwner = "RatePopUp_Vantrel";

void setShown(engine::GameObject* o, bool shown) {
    if (o && o->activeSelf() != shown) o->setActive(shown);
}

void markRated() {
    if (GameDataHandler::Instance && GameDataHandler::Instance->GameData)
        GameDataHandler::Instance->GameData->isRated = true;
}

void report(const char* page) {
    if (PluginManager::Instance) PluginManager::Instance->SetReachedPage(page);
}

// Removes the back entry only when it is this page's own and on top, so an entry pushed later by
// another owner is left alone.
void closePage(engine::GameObject* page) {
    if (StackManager* stack = StackManager::Registered())
        if (stack->IsLast(kRateBackOwner)) stack->RemoveLast();
    if (page) page->setActive(false);
}

}  // namespace

void RatePopUp_Vantrel::Awake() {
    Instance = this;
}

void RatePopUp_Vantrel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void RatePopUp_Vantrel::OnEnable() {
    const bool later = ServerDataHandler::Instance &&
                       ServerDataHandler::Instance->BaseData.RatePopUp.isNotNowButton;
    setShown(LaterButton, later);
    ShowStars(0);
    selectedStars = 0;
    if (StackManager* stack = StackManager::Registered()) {
        // The entry captures this object, so OnDisable also takes it off the top of the stack when
        // the page is hidden without closePage.
        CallMethod back = CallMethod::NonParameterized([this] { CloseButton(gameObject()); });
        back.owner = kRateBackOwner;
        stack->Push(std::move(back));
    }
}

void RatePopUp_Vantrel::OnDisable() {
    if (StackManager* stack = StackManager::Registered())
        if (stack->IsLast(kRateBackOwner)) stack->RemoveLast();
}

void RatePopUp_Vantrel::ShowStars(int count) {
    for (size_t i = 0; i < Stars.size(); ++i) {
        // An unset star or one without children has no filled image to switch and is skipped.
        if (!Stars[i] || Stars[i]->transform().childCount() == 0) continue;
        setShown(Stars[i]->transform().getChild(0)->gameObject(), static_cast<int>(i) < count);
    }
}

void RatePopUp_Vantrel::EnableThankYou() {
    setShown(RateButton, false);
    setShown(ThankYouButton, true);
}

void RatePopUp_Vantrel::EnableRate() {
    setShown(ThankYouButton, false);
    setShown(RateButton, true);
}

// Index 2 makes three stars and offers the thank-you button; index 3 makes four and offers the
// rate button.
void RatePopUp_Vantrel::OnStarClicked(int index) {
    selectedStars = index + 1;
    if (selectedStars < 4)
        EnableThankYou();
    else
        EnableRate();
    ShowStars(selectedStars);
}

void RatePopUp_Vantrel::RateButtonClicked(engine::GameObject* page) {
    closePage(page);
    markRated();
    report("New_RatePop_Rate_Button_Clicked");
    if (PluginManager::Instance) PluginManager::Instance->RateUS();
}

void RatePopUp_Vantrel::ThankYouButtonClicked(engine::GameObject* page) {
    closePage(page);
    markRated();
    if (PluginManager::Instance)
        PluginManager::Instance->ShowToast(
            LanguageHandler::GetCurrentLanguageText("Thank You for Your Feedback"));
    report("New_RatePop_Thankyou_Button_Clicked");
}

void RatePopUp_Vantrel::CloseButton(engine::GameObject* page) {
    closePage(page);
    report("New_RatePop_later_Button_Clicked");
}
