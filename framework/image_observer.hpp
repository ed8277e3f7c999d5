// Shows the current language's sprite on a UI image: sourceSprites holds one sprite per language,
// in language order. The translated text is not used.
#pragma once

#include <string>
#include <vector>

#include "engine/ui.hpp"
#include "framework/observer.hpp"

class ImageObserver : public Observer {
  public:
    engine::Image* targetImg = nullptr;
    std::vector<std::string> sourceSprites;
    void OnLanguageChanged(const std::string& text) override;
};
