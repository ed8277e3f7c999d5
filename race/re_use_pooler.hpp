// Dresses the road: picks the visual theme (it changes every third scene load), sets the fog
// and sky colours, lays 12 copies of the theme's roadside piece along the road and recycles
// each one that falls behind the player further along the loop; places the start and finish
// markers.
#pragma once

#include <array>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "race/re_use_obj.hpp"

class Player;

class ReUsePooler : public engine::Behaviour {
  public:
    std::vector<engine::Transform*> reuseobjects;  // roadside template per theme (0 and 1)
    std::vector<ReUseObj> objectss;                // the placed pieces
    Player* _player = nullptr;
    static ReUsePooler* main;
    engine::GameObject* startpoint = nullptr;
    engine::GameObject* endpoint = nullptr;
    static int themeno;                        // current theme, 0 or 1
    static int themechangecounter;             // scene starts counted
    std::vector<std::array<float, 4>> endtgt;  // scene data, unused
    engine::Color theme0fog, theme1fog;
    engine::GameObject* rendercam = nullptr;  // carries the camera whose background is set
    engine::Color BgColor0, BgColor1;
    ReUseObj ob;  // scratch copy of the record being updated

    // Lays copies of template `index` at every `freq`-th point of the first 200.
    void InitObj(int freq, int index, int sidelen, int regendst, int bitremovediff);
    // Places the start and finish markers (hidden again in a bonus level).
    void InitRaceBoundaryPoints();
    void InitPlayer(Player* player) { _player = player; }

    ReUsePooler();
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    static void place(engine::GameObject* piece, int id, int sidelen);
};
