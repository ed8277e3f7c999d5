/*
 * Builds the race scene as a set of engine objects from the loaded GameContent and registers the
 * scene builders that the engine calls by name. Small helpers make one piece each (a vehicle body,
 * a traffic car, the crash effect, the canvas with its pages), and buildGameScene calls them in a
 * fixed order and wires the results together through raw pointers. The GameController is the
 * meeting point: it receives the road path, both vehicle lists, the UI, the player and the coins
 * as each comes to exist. Screens has to be filled before the race effects look up their layer,
 * and the camera and the player have to exist before the coins and the roadside refer to them.
 */
#include "app/game_scene.hpp"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/loading_scene.hpp"
#include "app/promotion_panels.hpp"
#include "app/service_pages.hpp"
#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/physics.hpp"
#include "engine/ui_document.hpp"
#include "presentation/audio_controller.hpp"
#include "presentation/impact_burst.hpp"
#include "presentation/r_effects.hpp"
#include "presentation/test.hpp"
#include "presentation/ui_animators.hpp"
#include "presentation/world_text_scale.hpp"
#include "race/ai_track2.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/collision_detector.hpp"
#include "race/game_coins.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "race/poly_creator.hpp"
#include "race/randamizer.hpp"
#include "race/re_use_pooler.hpp"
#include "race/vehicle_cyron.hpp"
#include "render/models.hpp"
#include "screens/ui_manager.hpp"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace app {
namespace {

// The traffic's bodies share a physics layer whose triggers do not report to each other: only
// the player's body reacts to an entry, and only to one with a traffic body.
constexpr int kTrafficLayer = 8;

// The model key depends on the style alone, so a player car, a traffic car and a track 2 car of
// one style share a model and differ by the colours set on their renderers. A style "x" gives
// "vehicle:x".
std::string modelName(const VehicleSpec& v) {
    return "vehicle:" + v.style;
}

// The police car's and the ambulance's light bar: two lamps of their own on the body, blinking
// in turn.
void addLightBar(GameObject* body, const VehicleSpec& v) {
    // For a style without a light bar the result is empty and the body is left as it is, so
    // callers can pass any vehicle without checking its style first.
    const auto bar = render::lightBarOf(v.style, {v.size.x, v.size.y, v.size.z});
    if (!bar) return;
    for (int i = 0; i < 2; ++i) {
        const bool red = i == 0;
        GameObject* lamp = GameObject::create(red ? "LightRed" : "LightBlue", &body->transform());
        lamp->addComponent<engine::MeshRenderer>()->model = red ? "lightbar:red" : "lightbar:blue";
        // Each lamp is centred on its own half of the bar, a quarter of the width from the middle:
        // with a width of 1.2 the red one sits at x -0.3 and the blue one at +0.3 from the bar's
        // centre.
        lamp->transform().localPosition =
            bar->centre + Vector3{(red ? -1.0f : 1.0f) * bar->width / 4, 0, 0};
        // A lamp's width is half the bar less 0.04, so a width of 1.2 gives 0.56. The floor of
        // 0.05 takes over below a width of 0.18; without it a very narrow bar would get a zero or
        // negative scale.
        lamp->transform().localScale = {std::max(0.05f, bar->width / 2 - 0.04f), 1, 1};
        // The flag is false for red and true for blue. It is the one setting that differs between
        // the two blinkers, so giving both the same value would lose the alternation.
        lamp->addComponent<VehicleCyron>()->revoffset = !red;
    }
}

// A vehicle body: the drawn model, its trigger box, a kinematic rigid body and the crash
// detector.
GameObject* makeBody(const VehicleSpec& v, Transform* parent, float mass,
                     const GameContent::BodyPhysics& physics) {
    GameObject* body = GameObject::create("body", parent);
    auto* mr = body->addComponent<engine::MeshRenderer>();
    mr->model = modelName(v);
    mr->color = v.body;
    mr->emission = v.cabin;  // the renderer uses it as the cabin colour
    auto* box = body->addComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {v.size.x, v.size.y, v.size.z};
    // The box is raised by half its height so that it stands on the body's origin instead of being
    // centred on it: a height of 1.4 gives a box from y 0 to y 1.4.
    box->center = {0, v.size.y / 2, 0};
    auto* rb = body->addComponent<engine::Rigidbody>();
    // Mass is the caller's choice because player and traffic bodies use different values; the two
    // drag values are shared by both kinds.
    rb->mass = mass;
    rb->drag = physics.drag;
    rb->angularDrag = physics.angularDrag;
    body->addComponent<CollisionDetector>();
    addLightBar(body, v);
    return body;
}

// The root carries the AIVehicle and the audio source, while what is drawn or collected hangs
// below the body. The caller gets the root and fetches the AIVehicle from it.
GameObject* makeTraffic(const VehicleSpec& v, int i, const GameContent::BodyPhysics& physics) {
    GameObject* root = GameObject::create("Traffic " + std::to_string(i));
    auto* ai = root->addComponent<AIVehicle>();
    ai->multiplier = v.multiplier;
    ai->canovertake = v.canovertake;
    root->addComponent<engine::AudioSource>();
    // The body has to be the first child created under the root to hold index 0. The lights and
    // the collectable go under the body, not the root, which keeps the root's child list to this
    // one entry and makes them move with the car.
    GameObject* body = makeBody(v, &root->transform(), physics.trafficMass, physics);  // child 0
    // The layer is set here and not in makeBody, because makeBody also builds the player's bodies.
    // Those must stay off this layer, or the ignored pair set up in buildGameScene would silence
    // crashes with the traffic too.
    body->layer = kTrafficLayer;
    GameObject* lights = GameObject::create("lights", &body->transform());
    lights->addComponent<engine::MeshRenderer>()->model = "headlights";
    // The front of a vehicle is its +z end, so the lights sit half the length ahead of the centre
    // and a little below mid-height: a car 1.6 high and 4 long puts them at y 0.72 and z 2.
    lights->transform().localPosition = {0, v.size.y * 0.45f, v.size.z / 2};
    ai->car_lights = lights;
    GameObject* collectable = GameObject::create("collectable", &body->transform());
    // The pick-ups float 1.5 units above the roof whatever the vehicle's height, since the offset
    // starts from its top.
    collectable->transform().localPosition = {0, v.size.y + 1.5f, 0};
    GameObject* can = GameObject::create("fuelcan", &collectable->transform());
    can->addComponent<engine::MeshRenderer>()->model = "fuelcan";
    GameObject* key = GameObject::create("key", &collectable->transform());
    key->addComponent<engine::MeshRenderer>()->model = "key";
    // The AIVehicle is given the common parent of both pick-ups, with the fuel can created first
    // and the key second. Both are left active at this point.
    ai->collectable = collectable;
    return root;
}

// The crash's sparks and debris: a template of two one-off particle bursts.
GameObject* buildCrashEffect(const GameContent& content) {
    GameObject* fx = GameObject::createTemplate("CrashEffect");
    std::uint32_t seed = 1;
    // The loop runs over the addresses of the two specs, not over copies, because the comparison
    // with &content.sparks below is what tells the parts apart and names them.
    for (const auto* spec : {&content.sparks, &content.debris}) {
        GameObject* part =
            GameObject::create(spec == &content.sparks ? "Sparks" : "Debris", &fx->transform());
        auto* ps = part->addComponent<engine::ParticleSystem>();
        ps->model = spec->model;
        ps->startSize = spec->size;
        auto* burst = part->addComponent<ImpactBurst>();
        burst->count = spec->count;
        burst->speed = spec->speed;
        burst->upward = spec->upward;
        burst->lifetime = spec->lifetime;
        burst->size = spec->size;
        burst->gravity = spec->gravity;
        burst->color = spec->color;
        // The end colour repeats the start's red, green and blue with alpha 0, so blending from
        // one to the other fades the particle without shifting its hue.
        burst->endColor = {spec->color.r, spec->color.g, spec->color.b, 0};
        // Sparks get seed 1 and debris seed 2. The numbers restart with each build, so a rebuilt
        // scene has the same seeds, and the two bursts do not share one.
        burst->seed = seed++;
    }
    return fx;
}

// Fallback for a page whose document is absent or fails to build. It has no content but still
// fills its slot in Screens, so page indices stay valid.
GameObject* emptyPage(const char* name, Transform* parent) {
    GameObject* page = GameObject::create(name, parent);
    page->addComponent<engine::RectTransform>()->stretch();
    return page;
}

// The canvas root: the UI object that carries the UIManager.
GameObject* buildCanvas(const GameContent::UiDocuments& docs) {
    // A null document skips the build, and a build that returns null ends in the same fallback, so
    // the function returns a usable root in either case.
    GameObject* root = docs.canvas.is_null() ? nullptr : engine::ui::build(docs.canvas, nullptr);
    if (!root) {
        spdlog::warn("ui: no usable ui/canvas.json; using a plain canvas");
        root = GameObject::create("UI");
    }
    // The components are added only when absent, so a canvas document that brings its own Canvas
    // or RectTransform keeps the settings it gave them.
    if (!root->getComponent<engine::Canvas>()) root->addComponent<engine::Canvas>();
    if (!root->getComponent<engine::RectTransform>())
        root->addComponent<engine::RectTransform>()->stretch();
    return root;
}

// The first-level tutorial overlay: a template of world texts that the screens hang under
// the camera and grow when Play is pressed.
GameObject* buildTutorialTemplate(const nlohmann::json& doc) {
    GameObject* help = GameObject::createTemplate("Tutorial");
    GameObject* hint = GameObject::create("Hint", &help->transform());
    constexpr const char* kSource = "ui/tutorial.json";
    const nlohmann::json& h = engine::JsonFields(doc, kSource).object("hint");
    const engine::JsonFields hintFields(h, kSource);
    hint->transform().localPosition = hintFields.vec3("offset", {0, -2.4f, 8}, -1000, 1000);
    nlohmann::json lines = hintFields.array("lines");
    if (lines.empty())
        lines = nlohmann::json::array({{{"text", "HOLD TO OVERTAKE"}, {"size", 0.5}}});
    // Spacing is the step downwards from one text to the next; the accepted range includes
    // negative values, which stack the lines upwards instead.
    const float spacing = hintFields.number("spacing", 0.7f, -100.0f, 100.0f);
    float y = 0;
    for (const auto& l : lines) {
        // An entry that is not an object is skipped before y moves, so it leaves no gap. With a
        // spacing of 0.7, three valid lines stand at 0, -0.7 and -1.4.
        if (!l.is_object()) continue;
        const engine::JsonFields line(l, kSource);
        GameObject* obj = GameObject::create("Line", &hint->transform());
        obj->transform().localPosition = {0, y, 0};
        auto* tm = obj->addComponent<engine::TextMesh>();
        tm->text = line.text("text", "");
        tm->characterSize = line.number("size", 0.5f, 0.0f, 100.0f);
        tm->color = engine::ui::parseColor(line.text("color", "#ffffff"));
        y -= spacing;
    }
    // The overlay starts at nothing; the scale the screens give it reaches its texts from the
    // first frame.
    help->transform().localScale = Vector3::zero();
    help->addComponent<WorldTextScale>();
    return help;
}

// Fills Screens first, then sets the links and binds the pages, and last attaches the extras. The
// attach calls index Screens by page constant, so they cannot move ahead of the loop.
void buildScreens(UIManager* ui, const GameContent::UiDocuments& docs) {
    Transform* canvas = &ui->transform();
    for (int i = 0; i < UIManager::kPageCount; ++i) {
        const char* name = UIManager::kPageNames[i];
        const std::string file = UIManager::kPageFiles[i];
        GameObject* page = nullptr;
        // The log line covers a document that was not loaded. One that is present but builds to
        // null gets no message here and is replaced by the empty page just below.
        if (auto doc = docs.pages.find(file); doc == docs.pages.end()) {
            spdlog::info("ui: page '{}' has no usable ui/pages/{}.json; it stays empty", name,
                         file);
        } else {
            page = doc->second.build(canvas);
        }
        if (!page) page = emptyPage(name, canvas);
        // Pages start hidden, and each iteration pushes exactly one, so Screens[i] always
        // corresponds to kPageNames[i] and is never null.
        page->setActive(false);
        ui->Screens.push_back(page);
    }
    const engine::JsonFields links(docs.links, "ui/links.json");
    ui->privacyPolicyUrl = links.text("privacy_policy", "");
    // The start-up settings win over the link in ui/links.json, but only when they hold a
    // non-empty one; otherwise the document's value stays.
    if (!currentStartup().privacyPolicyLink.empty())
        ui->privacyPolicyUrl = currentStartup().privacyPolicyLink;
    ui->moreGamesUrl = links.text("more_games", "");
    ui->privacyPolicyText = docs.privacyPolicy;
    // Binding comes after the loop and the link fields, so the UIManager already has its full set
    // of pages, addresses and policy text when it binds.
    ui->BindPages();
    attachPromotionVideo(ui->Screens[UIManager::kMenu], docs.promotions);
    attachSlider(ui->Screens[UIManager::kMenu], docs.promotions, docs.slider);
    attachPageBackKeys(ui->gameObject());
    attachUiAnimators(ui->gameObject(), docs.animators);
    ui->helpobj = buildTutorialTemplate(docs.tutorial);

    ui->winningparticles = GameObject::create("winparticles");
    auto* wp = ui->winningparticles->addComponent<engine::ParticleSystem>();
    wp->emissionRate = 80;
    wp->playOnAwake = true;
    wp->startColor = {1, 0.85f, 0.2f, 1};
    ui->winningparticles->setActive(false);
}

// The race effects animate elements of the in-race page's "Effects" layer (by index); the
// effects object itself sits outside the pages, so it starts with the scene.
REffects* buildEffects(UIManager* ui, const GameContent& content) {
    // The position in this list is the index in animobjects. The two empty names hold slots 5 and
    // 6 open so that Bonus stays at 7, Key at 8, Praise at 9 and Flash at 10; removing them would
    // shift those four.
    static const char* const kElements[] = {"Piggy", "CoinPath", "Coin1", "Coin2",  "Coin3", "",
                                            "",      "Bonus",    "Key",   "Praise", "Flash"};
    Transform* layer = ui->Screens[UIManager::kInRace]->transform().find("Effects");
    if (!layer) spdlog::warn("ui: the in-race page has no Effects layer; race effects are off");
    auto* fx = GameObject::create("RaceEffects", &ui->transform())->addComponent<REffects>();
    for (const char* name : kElements) {
        // The pointer is null for an empty name, a missing layer or a missing element, and it is
        // pushed all the same so that later entries keep their index.
        Transform* e = *name && layer ? layer->find(name) : nullptr;
        // This warning needs a layer to search in. When the layer itself is missing, the single
        // warning above is enough and the elements are not reported one by one.
        if (*name && layer && !e) spdlog::warn("ui: the Effects layer has no '{}'", name);
        fx->animobjects.push_back(e);
    }
    fx->flashalpha = content.crashFlashAlpha;
    fx->flashtime = content.crashFlashSeconds;
    return fx;
}

}  // namespace

// Needs at least one control point, because the camera starts from the first, and two themes,
// because the roadside reads entries 0 and 1. It returns nothing: the objects belong to the scene
// being built and are tied together by the pointers set here.
void buildGameScene(const GameContent& content) {
    // Creation order is the order of Start: the road samples its points first, the traffic
    // sets its lanes, the controller places everything, then the player stops the traffic
    // again until Play.
    if (engine::PhysicsWorld* world = engine::PhysicsWorld::current())
        world->ignoreLayerTriggers(kTrafficLayer, kTrafficLayer);
    GameObject* roadMesh = GameObject::create("RoadMesh");
    roadMesh->addComponent<engine::MeshFilter>();
    roadMesh->addComponent<engine::MeshRenderer>()->model = "road";
    roadMesh->addComponent<PolyCreator>();
    roadMesh->addComponent<engine::MeshCollider>();

    GameObject* road = GameObject::create("Road");
    auto* path = road->addComponent<Path_Game>();
    path->path = content.controlPoints;

    // The list keeps the order of content.traffic, so entry i is the AIVehicle on the object named
    // "Traffic i".
    std::vector<AIVehicle*> traffic;
    for (size_t i = 0; i < content.traffic.size(); ++i)
        traffic.push_back(makeTraffic(content.traffic[i], static_cast<int>(i), content.bodyPhysics)
                              ->getComponent<AIVehicle>());

    std::vector<AITrack2*> track2;
    for (size_t i = 0; i < content.track2.size(); ++i) {
        GameObject* root = GameObject::create("Track2 " + std::to_string(i));
        auto* t = root->addComponent<AITrack2>();
        // A track 2 body gets a model and perhaps a light bar, but no collider, rigid body or
        // crash detector, which is why makeBody is not used for it.
        GameObject* body = GameObject::create("body", &root->transform());
        auto* mr = body->addComponent<engine::MeshRenderer>();
        mr->model = modelName(content.track2[i]);
        mr->color = content.track2[i].body;
        mr->emission = content.track2[i].cabin;
        addLightBar(body, content.track2[i]);
        track2.push_back(t);
    }

    GameObject* gcObj = GameObject::create("GameController");
    auto* gc = gcObj->addComponent<GameController>();
    gcObj->addComponent<engine::AudioSource>();
    gcObj->addComponent<engine::AudioSource>();
    gcObj->addComponent<AudioController>();
    gc->missiontargets = content.missiontargets;
    // The controller's references are filled in stages. The UI, the player and the coins follow
    // further down, so the set is complete only when this function has returned.
    gc->_vehicles = traffic;
    gc->_track2vehicles = track2;
    gc->_path = path;
    GameObject* keyFx = GameObject::createTemplate("KeyCollectEffect");
    auto* kps = keyFx->addComponent<engine::ParticleSystem>();
    kps->emissionRate = 60;
    kps->playOnAwake = true;
    kps->startColor = {1, 0.9f, 0.3f, 1};
    gc->keycollecteffect = keyFx;
    gc->crasheffect = buildCrashEffect(content);

    auto* ui = buildCanvas(content.ui)->addComponent<UIManager>();
    buildScreens(ui, content.ui);
    gc->_ui = ui;
    // Has to follow buildScreens, because it searches the in-race page for its layer. The returned
    // component is not kept: its object lives under the canvas.
    buildEffects(ui, content);

    GameObject* playerObj = GameObject::create("Player");
    auto* player = playerObj->addComponent<Player>();
    player->vertmultiplier = content.startMultiplier;
    for (size_t i = 0; i < content.playerVehicles.size(); ++i) {
        // The bodies become children of the player in the order of content.playerVehicles, and
        // each pushes one smoke anchor, so body i and smokeemitters[i] belong together. The names
        // count from 1: the first body is "vehicle 1".
        GameObject* body = makeBody(content.playerVehicles[i], &playerObj->transform(),
                                    content.bodyPhysics.playerMass, content.bodyPhysics);
        body->name = "vehicle " + std::to_string(i + 1);
        GameObject* smokeAnchor = GameObject::create("smoke", &body->transform());
        // The anchor sits at the rear end, a little to the right and near the ground; a vehicle 4
        // units long has it at z -2.
        smokeAnchor->transform().localPosition = {0.5f, 0.3f,
                                                  -content.playerVehicles[i].size.z / 2};
        player->smokeemitters.push_back(&smokeAnchor->transform());
    }
    // There is one smoke system for the whole garage, created outside the player's hierarchy,
    // while each vehicle only has an anchor.
    GameObject* smoke = GameObject::create("ExhaustSmoke");
    auto* sps = smoke->addComponent<engine::ParticleSystem>();
    sps->emissionRate = 25;
    sps->startLifetime = 0.8f;
    sps->startSpeed = -1.5f;
    sps->startSize = 0.35f;
    sps->startColor = {0.75f, 0.75f, 0.75f, 0.5f};
    sps->playOnAwake = true;
    player->mainsmoke = &smoke->transform();
    // The two sounds need a source each so that the looping engine clip and the skid clip can
    // sound at the same time.
    player->source1 = playerObj->addComponent<engine::AudioSource>();
    player->source1->clip = {"engine"};
    player->source1->loop = true;
    player->source2 = playerObj->addComponent<engine::AudioSource>();
    player->source2->clip = {"tyreskid"};
    gc->_player = player;

    GameObject* camObj = GameObject::create("Main Camera");
    auto* cam = camObj->addComponent<engine::Camera>();
    cam->fieldOfView = content.fieldOfView;
    auto* chase = camObj->addComponent<Cameraa>();
    chase->view1 = content.view1;
    chase->view2 = content.view2;
    chase->player = &playerObj->transform();
    // The camera starts at its first view's offset from the start of the road, not at the world
    // origin. A first point of (10, 0, 5) and an offset of (0, 3, -6) place it at (10, 3, -1).
    camObj->transform().localPosition = content.controlPoints.front() + content.view1;

    GameObject* coinsObj = GameObject::create("Coins");
    auto* cps = coinsObj->addComponent<engine::ParticleSystem>();
    cps->model = "coin";
    cps->startSize = content.coinSize;
    cps->startColor = content.coinColor;
    auto* coins = coinsObj->addComponent<GameCoins>();
    coins->cam = camObj;
    coins->playerObject = playerObj;
    gc->_gamecoins = coins;

    GameObject* roadside = GameObject::create("Roadside");
    auto* pool = roadside->addComponent<ReUsePooler>();
    const nlohmann::json& animators = content.ui.animators;
    // The texture list is optional. A missing key, a value that is not an array or an animators
    // document that is not an object leaves it empty, and entries that are not strings are
    // dropped.
    std::vector<std::string> themeTextures;
    if (auto t = animators.find("roadside_textures"); t != animators.end() && t->is_array())
        for (const auto& name : *t)
            if (name.is_string()) themeTextures.push_back(name.get<std::string>());
    for (int t = 0; t < 2; ++t) {
        // The theme number ties three things together: the entry in content.themes, the position
        // in reuseobjects and the pool's numbered fog and background fields. A piece named "x" has
        // the variants "x:a" and "x:b".
        GameObject* piece = GameObject::create("roadside theme " + std::to_string(t));
        piece->addComponent<engine::MeshRenderer>()->model =
            content.themes[static_cast<size_t>(t)].piece;
        GameObject* v0 = GameObject::create("variant 0", &piece->transform());
        v0->addComponent<engine::MeshRenderer>()->model =
            content.themes[static_cast<size_t>(t)].piece + ":a";
        GameObject* v1 = GameObject::create("variant 1", &piece->transform());
        v1->addComponent<engine::MeshRenderer>()->model =
            content.themes[static_cast<size_t>(t)].piece + ":b";
        // Both themes are handed the same texture list.
        piece->addComponent<Test>()->textures = themeTextures;
        // Each copy shows one of its two variants.
        piece->addComponent<Randamizer>();
        // A template: the pool lays out active copies of the current theme's piece.
        piece->setActive(false);
        pool->reuseobjects.push_back(&piece->transform());
    }
    pool->theme0fog = content.themes[0].fog;
    pool->theme1fog = content.themes[1].fog;
    pool->BgColor0 = content.themes[0].background;
    pool->BgColor1 = content.themes[1].background;
    pool->rendercam = camObj;
    // The pool holds pointers to both markers, which start inactive, so neither shows until
    // something activates it.
    pool->startpoint = GameObject::create("StartMarker");
    pool->startpoint->addComponent<engine::MeshRenderer>()->model = "marker:start";
    pool->startpoint->setActive(false);
    pool->endpoint = GameObject::create("FinishMarker");
    pool->endpoint->addComponent<engine::MeshRenderer>()->model = "marker:finish";
    pool->endpoint->setActive(false);
}

void registerScenes(const GameContent& content, const StartupSettings& startup) {
    // No index is passed, so the order of these calls has to agree with kBaseScene, kLoadingScene
    // and kGameScene; the login scene goes last and leaves those three numbers alone. The settings
    // are captured by value because the default argument is a temporary that is gone when the
    // builder runs, while the content is captured by reference.
    engine::SceneManager::registerScene("BaseScene",
                                        [&content, startup] { buildBaseScene(content, startup); });
    engine::SceneManager::registerScene("LoadingScene", [&content] { buildLoadingScene(content); });
    engine::SceneManager::registerScene("GameScene", [&content] { buildGameScene(content); });
    registerLoginScene(ServiceDocuments::shipped());
}

}  // namespace app
