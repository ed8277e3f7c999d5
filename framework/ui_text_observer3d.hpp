// Shows its key's text in the current language on its 3D text (the twin of TextObserver).
#pragma once

#include "engine/ui.hpp"
#include "framework/observer.hpp"

class UITextObserver3D : public Observer {
  public:
    engine::TextMesh* textHolder = nullptr;
    void OnLanguageChanged(const std::string& text) override;
};
