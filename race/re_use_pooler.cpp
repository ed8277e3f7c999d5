/*
 * Start chooses the theme, lays the roadside copies through InitObj and queues the marker
 * placement for later. From then on Update compares each record in objectss with Player::currentid
 * and moves pieces left behind further along the road. Positions and directions come from
 * Path_Game::UniformPoints, so the road must be filled before Start runs: InitObj places nothing
 * on an empty one and is not called again here.
 */
#include "race/re_use_pooler.hpp"

#include <spdlog/spdlog.h>

#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"

using engine::Vector3;

ReUsePooler* ReUsePooler::main = nullptr;
int ReUsePooler::themeno = 0;
int ReUsePooler::themechangecounter = 0;

namespace {

constexpr int kFirstPoints = 200;  // the pieces are laid over the first 200 points

// The road direction at point `id`; the point after the last is the first.
Vector3 roadDirection(int id) {
    const auto& up = Path_Game::UniformPoints;
    const size_t n = up.size();
    const size_t i = static_cast<size_t>(id);
    return up[(i + 1) % n] - up[i];
}

// The remainder keeps the sign of id in C++, so n is added before the second one: for n = 200, -1
// gives -1 + 200 = 199. n must not be zero.
int wrapIndex(long long id, int n) {
    return static_cast<int>(((id % n) + n) % n);
}

}  // namespace

ReUsePooler::ReUsePooler() {
    // Start invokes the method by this string, so the two names must stay the same.
    registerCall<&ReUsePooler::InitRaceBoundaryPoints>("InitRaceBoundaryPoints");
}

void ReUsePooler::Awake() {
    main = this;
}

void ReUsePooler::OnDestroy() {
    if (main == this) main = nullptr;
}

void ReUsePooler::Start() {
    ++themechangecounter;
    // Both statics outlive the scene. The counter is raised first, so the third start switches to
    // theme 1 and the sixth back to theme 0.
    if (themechangecounter % 3 == 0) themeno = themeno == 0 ? 1 : 0;

    InitObj(18, themeno, 0, 195, 10);
    engine::RenderSettings::fogColor = themeno == 0 ? theme0fog : theme1fog;
    if (rendercam) {
        if (auto* cam = rendercam->getComponent<engine::Camera>())
            cam->backgroundColor = themeno == 0 ? BgColor0 : BgColor1;
    }
    invoke("InitRaceBoundaryPoints", 1.0f);
}

// A positive sidelen shifts the piece to the side on which PolyCreator puts the first vertex of
// each pair. id must be a valid index into UniformPoints.
void ReUsePooler::place(engine::GameObject* piece, int id, int sidelen) {
    const Vector3 d = roadDirection(id);
    const Vector3 side =
        Vector3::cross(d.normalized(), Vector3::up()) * static_cast<float>(sidelen);
    piece->transform().setPosition(Path_Game::UniformPoints[static_cast<size_t>(id)] + side);
    piece->transform().setForward(d);
}

void ReUsePooler::InitObj(int freq, int index, int sidelen, int regendst, int bitremovediff) {
    // A step of zero or less would keep the placing loop below from ever reaching its end.
    if (freq <= 0) {
        spdlog::error("roadside: piece spacing must be positive; got {}", freq);
        return;
    }
    if (index < 0 || index >= static_cast<int>(reuseobjects.size()) ||
        !reuseobjects[static_cast<size_t>(index)]) {
        spdlog::error("roadside: no template for theme {} ({} templates)", index,
                      reuseobjects.size());
        return;
    }
    engine::GameObject* tmpl = reuseobjects[static_cast<size_t>(index)]->gameObject();
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    if (n < kFirstPoints) {
        spdlog::error(
            "roadside: the road has {} points, fewer than the {} the pieces are laid "
            "over; placing only where the road reaches",
            n, kFirstPoints);
    }
    // A spacing of 18 gives points 0, 18, ... 198, which is 12 pieces on a road of 200 points or
    // more.
    for (int i = 0; i < kFirstPoints && i + 1 < n; i += freq) {
        engine::GameObject* copy = engine::instantiate(*tmpl);
        copy->setActive(true);
        place(copy, i, sidelen);
        objectss.push_back({copy, i, sidelen, regendst, {}, bitremovediff});
    }
    // Hidden only after the copying; the copies are switched on explicitly and do not depend on
    // the template's state.
    tmpl->setActive(false);
}

void ReUsePooler::Update() {
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    // With an empty road wrapIndex would divide by zero, and a single point gives no direction.
    if (n < 2) return;
    for (auto& record : objectss) {
        ob = record;
        const int d = ob.Path_Gameid - Player::currentid;
        // With the values from Start, a piece at 400 is recycled once the player reaches 411. The
        // lower bound spares pieces already moved past the seam: their small index makes d
        // strongly negative although they lie ahead.
        if (d < -ob.respawndiffid && d >= -99) {
            ob.Path_Gameid += ob.regendiff;
            // On a 500-point road, 400 + 195 = 595 becomes 595 - 499 = 96.
            if (ob.Path_Gameid > n - 1) ob.Path_Gameid -= n - 1;
            // Only a road shorter than one jump can still be past its end.
            ob.Path_Gameid = wrapIndex(ob.Path_Gameid, n);
            if (engine::isAlive(ob.gm)) place(ob.gm, ob.Path_Gameid, ob.sidelen);
            // ob is a copy, so the new index is lost unless it is written back. That happens even
            // for a destroyed piece, which is merely not placed.
            record = ob;
        }
    }
}

void ReUsePooler::InitRaceBoundaryPoints() {
    if (startpoint) startpoint->setActive(true);
    if (endpoint) endpoint->setActive(true);

    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    if (n < 4) {
        spdlog::error("roadside: the road has {} points; the markers need at least 4", n);
    } else {
        if (startpoint) {
            startpoint->transform().setPosition(up[2]);
            startpoint->transform().setForward(up[3] - up[2]);
        }
        if (endpoint) {
            int target = 0;
            if (GameController::main)
                target = GameController::main->CurrentLevelTarget();
            else
                spdlog::error("roadside: no race controller; the finish stands at the start");
            // The target comes from level data: it is widened before the markers' offsets.
            const size_t at = static_cast<size_t>(wrapIndex(target + 2LL, n));
            const size_t next = static_cast<size_t>(wrapIndex(target + 3LL, n));
            endpoint->transform().setPosition(up[at]);
            endpoint->transform().setForward(up[next] - up[at]);
        }
    }

    // Comes last because both markers were switched on at the top.
    if (GameController::isbonuslevel) {
        if (startpoint) startpoint->setActive(false);
        if (endpoint) endpoint->setActive(false);
    }
}
