// Puts the small animators on the screen elements a settings document names (assets/ui/
// animators.json), so which element spins, sweeps, pops in or pulses is scene data:
//
//   {"animators": [
//     {"object": "Menu/Play/Shine",                 // path under the canvas root
//      "MoveMe_EffectUI": {"start": [x, y], "end": [x, y], "time": 0.6, "randomWaitTime": 4,
//                          "sound": "lightsweep"}},
//     {"object": "Menu", "MyTweener": {"anims": ["Play", "Buttons/Garage"], "time": 0.4,
//      "delay": 0.1, "deltachange": 0.25, "ease": "easeOutBack", "scale": [1, 1, 1]}},
//     {"object": "InRace/Fuel/Tank", "RUITweener": {"targets": [{"object": "InRace/Fuel/Tank",
//      "animtype": "punchscale", "value": [0.4, 0.4, 0], "time": 0.5, "delay": 0,
//      "ease": "linear", "loop": "none", "local": true}]}},
//     {"object": "Menu/SettingsButton/Icon", "rotateMe": {"x": 0, "y": 0, "z": -1.5}},
//     {"object": "InRace/Effects/Praise", "ApprecText": {}, "AutoHide": {"seconds": 1.2}},
//     {"object": "Menu/Promo", "VideoPlayerScript": {"image": "Menu/Promo/Frame/Video",
//      "clip": "promo", "texture": "...", "available": true, "prepareSeconds": 0}}
//   ]}
//
// Paths inside a component (anims, targets, image) are under the canvas root too. An entry
// naming a missing object or an unknown component is logged and skipped. Call it while the
// scene is being built (or with the elements inactive): the components act when shown, so
// they must be configured before they wake.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

void attachUiAnimators(engine::GameObject* canvasRoot, const nlohmann::json& doc);
