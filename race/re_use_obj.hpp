// One placed roadside piece: which copy it is, where on the road it stands and how it is
// recycled. A value record, copied in and out of the pool's list.
#pragma once

#include <string>

#include "engine/engine.hpp"

struct ReUseObj {
    engine::GameObject* gm = nullptr;  // the placed copy
    int Path_Gameid = 0;               // uniform point index the piece stands at
    int sidelen = 0;                   // sideways distance from the centre line
    int regendiff = 0;                 // points jumped forward when recycled
    std::string randomtype;            // unused
    int respawndiffid = 0;             // points behind the player before it is recycled
};
