// The back key on the game's own pages: while a page with a back button is shown, a back press
// clicks that button, so it leaves the page exactly the way the page's button does (and does
// nothing while the button is hidden or disabled). Pages without one (the menu, the in-race
// display) leave the press to the framework's exit question.
#pragma once

#include <map>
#include <string>

#include "engine/object.hpp"

class PageBackKeys : public engine::Behaviour {
  public:
    // Page number -> path of its back button under the page.
    std::map<int, std::string> buttons;

    // The page switcher showed this page: the previous page's entry leaves the back-button
    // stack and the new page's one (if any) goes on it.
    void OnPageShown(int page);

    void OnDestroy() override;

  private:
    void removeEntry();
};
