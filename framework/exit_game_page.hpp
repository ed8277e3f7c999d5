// The exit page: a picture of another game of the maker with buttons to quit, to stay, or to
// open that game's store page. A back press while it is open closes it (stays).
#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "framework/call_method.hpp"

class ExitGamePage : public engine::Behaviour {
  public:
    engine::RawImage* exitTexture = nullptr;
    CallMethod callMethod;
    bool hasCallMethod = false;

    void onExitPage();
    void cancleQuit();
    void openExitgameURL();

    void Start() override;
    void OnEnable() override;
};
