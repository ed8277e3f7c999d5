// The chase camera: eases towards an offset in the frame of the player's body and turns to look
// just ahead of it.
#pragma once

#include "engine/engine.hpp"

class Cameraa : public engine::Behaviour {
  public:
    engine::Vector3 view1{0, 4.5f, -11.0f};  // (right, up, forward) in the vehicle's frame
    engine::Vector3 view2{0, 6.0f, -14.0f};
    engine::Vector3 view3;
    engine::Transform* player = nullptr;  // the Player object; its active body after Start
    static int id;                        // 0 follow view1, 1 follow view2, negative frozen
    engine::Vector3 targetpos, facingdir;
    float aimdist = 2;
    static bool stopcam;

    static void StopFollow() { stopcam = true; }
    void Init();

    void Start() override;
    void Update() override;
};
