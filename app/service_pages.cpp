/*
 * Builds the framework's service objects and pages from JSON documents and connects their buttons
 * to the page components. The documents are read once through ServiceDocuments::shipped();
 * addNativeBridge() configures the plug-in from them and prepares the hub's object, and
 * buildServiceObjects() then creates the handlers and the hidden pages on one shared canvas. The
 * login scene is registered as a function that runs when that scene is loaded, and it looks up the
 * language page on that canvas by name. serviceOptions() is read while these objects are built, so
 * it has to be set beforehand.
 */
#include "app/service_pages.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/base_scene.hpp"
#include "app/game_content.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "framework/exit_game_page.hpp"
#include "framework/language_handler.hpp"
#include "framework/language_selection.hpp"
#include "framework/login_handler.hpp"
#include "framework/login_scene_calls.hpp"
#include "framework/on_click_rate.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/rate_pop_handler.hpp"
#include "framework/rate_pop_up_vantrel.hpp"
#include "framework/select_language_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/text_reader.hpp"
#include "framework/ui_text_observer.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "race/game_controller.hpp"
#include "screens/page_back_keys.hpp"
#include "screens/ui_manager.hpp"
#include "social/facebook_request_friends_handler.hpp"

using engine::GameObject;
using nlohmann::json;

namespace app {
namespace {

// A document that cannot be used becomes a JSON null. buildPage() and attachPageBackKeys() test
// for an object, so one bad file costs its own page or keys and start-up goes on.
json readDoc(const std::filesystem::path& file) {
    engine::JsonFile f = engine::readJsonFile(file);
    if (!f.ok()) {
        spdlog::error("services: cannot use {}; that page stays empty", file.string());
        return nullptr;
    }
    return f.doc;
}

// A path without a button is passed over silently, so a page document may leave out buttons; the
// action behind them is then just not reachable from that page.
template <class Fn>
void onClick(GameObject* root, std::string_view path, Fn fn) {
    if (auto* b = engine::ui::find<engine::Button>(root, path)) b->onClick.subscribe(fn);
}

// Builds a page hidden under `parent` and gives its localized texts their observers.
GameObject* buildPage(const json& doc, engine::Transform* parent, const char* fallbackName) {
    GameObject* page = nullptr;
    if (doc.is_object() && doc.contains("page"))
        page = engine::ui::build(doc["page"], parent, fallbackName);
    if (!page) {
        page = GameObject::create(fallbackName, parent);
        page->addComponent<engine::RectTransform>()->stretch();
    }
    // Hidden before the callers add their components and handlers; whoever wants the page shown
    // turns it on later.
    page->setActive(false);
    // "localized" maps a path inside the page to a text key: {"Panel/Title": "SOME_KEY"} puts an
    // observer with key SOME_KEY on Panel/Title. A path that is not found or a key that is not
    // text is logged and skipped, and the rest still apply.
    if (auto it = doc.is_object() ? doc.find("localized") : doc.end();
        doc.is_object() && it != doc.end() && it->is_object()) {
        for (const auto& [path, key] : it->items()) {
            engine::Transform* t = page->transform().find(path);
            if (!t || !key.is_string()) {
                spdlog::warn("services: page '{}' has no text '{}' to localize", page->name, path);
                continue;
            }
            t->gameObject()->addComponent<UITextObserver>()->key = key.get<std::string>();
        }
    }
    return page;
}

// Opens one page once the menu is up (screenshots of the framework's pages).
class PageOpener : public engine::Behaviour {
  public:
    std::string page;
    GameObject* rate = nullptr;
    GameObject* exit = nullptr;
    GameObject* languages = nullptr;
    GameObject* languageList = nullptr;
    nlohmann::json friends;  // the friends page's document
    void Update() override {
        // Frames are counted while GameScene is the active scene, so time spent in the base or
        // login scene does not add to them; the page opens in the third such frame.
        if (done_ || engine::SceneManager::activeScene().name != "GameScene") return;
        if (++framesInGame_ < 3) return;  // the menu settles first
        // Set before the attempt, so a page that fails to open is not tried again every frame.
        done_ = true;
        spdlog::info("services: opening '{}'", page);
        if (page == "exit-dialog") {
            if (VantrelLibHandler_Vantrel::Instance)
                VantrelLibHandler_Vantrel::Instance->OnBackButton();
        } else if (page == "friends" || page == "friends-login") {
            GameObject* root = FacebookRequestFriendsHandler::Open(friends);
            if (!root) return;
            // Pressed as the player would: the social login asks for consent over the page.
            if (page == "friends-login")
                if (auto* login = engine::ui::find<engine::Button>(root, "Panel/Login"))
                    login->onClick();
        } else if (GameObject* p = page == "rate"        ? rate
                                   : page == "exit"      ? exit
                                   : page == "languages" ? languages
                                                         : languageList) {
            p->setActive(true);
            // The rate page is shown with four stars picked, the way a player leaves it.
            if (p == rate && RatePopUp_Vantrel::Instance)
                RatePopUp_Vantrel::Instance->OnStarClicked(3);
            // The drop-down is shown open, with its languages listed.
            if (p == languageList)
                if (auto* list = engine::ui::find<engine::Dropdown>(p, "Panel/List")) list->click();
        }
    }

  private:
    bool done_ = false;
    int framesInGame_ = 0;
};

}  // namespace

// One object for the whole process, handed out by reference so the command line can write to it. A
// change made after the service objects are built does not reach what they already took from it.
ServiceOptions& serviceOptions() {
    static ServiceOptions o;
    return o;
}

ServiceDocuments ServiceDocuments::load(const std::filesystem::path& folder) {
    ServiceDocuments d;
    d.overlay = readDoc(folder / "ui" / "native_overlay.json");
    d.rate = readDoc(folder / "ui" / "services" / "ratepopup.json");
    d.exit = readDoc(folder / "ui" / "services" / "exitpage.json");
    d.language = readDoc(folder / "ui" / "services" / "language.json");
    d.languageList = readDoc(folder / "ui" / "services" / "language_list.json");
    d.login = readDoc(folder / "ui" / "services" / "login.json");
    d.backKeys = readDoc(folder / "ui" / "back_keys.json");
    d.plugin = readDoc(folder / "framework" / "native_plugin.json");
    d.friends = readDoc(folder / "ui" / "social" / "friends.json");
    return d;
}

// Read once and kept to the end of the process (never freed: that would only cost time at exit).
const ServiceDocuments& ServiceDocuments::shipped() {
    static const ServiceDocuments& d = *new ServiceDocuments(load(GameContent::defaultFolder()));
    return d;
}

// Starts from the plug-in's present settings and replaces the dialog policy, the overlay and the
// package list, so other settings stay as they were. configure() comes before the bridge component
// is added, so the bridge starts with the settings in place.
void addNativeBridge(GameObject* hubObject) {
    platform::NativeFunctionalities::Settings plugin = platform::NativeFunctionalities::settings();
    plugin.policy = serviceOptions().dialogs;
    const ServiceDocuments& docs = ServiceDocuments::shipped();
    plugin.overlay = docs.overlay;
    // Emptied first, so the set holds just what the document lists and nothing from an earlier
    // call.
    plugin.installedPackages.clear();
    for (const std::string& id : engine::JsonFields(docs.plugin, "framework/native_plugin.json")
                                     .texts("installed_packages", {}))
        plugin.installedPackages.insert(id);
    platform::NativeFunctionalities::configure(plugin);
    if (serviceOptions().nativeBridge) hubObject->addComponent<VantrelLibHandler_Vantrel>();
    VantrelLibHandler_Vantrel::racePausedFlag = &GameController::ispaused;
    // Sends start-up to the login scene instead of the hub's usual next scene; the login scene
    // sets NextScene to the game when it is built.
    if (serviceOptions().login)
        if (auto* hub = hubObject->getComponent<PluginManager>()) hub->NextScene = "LoginScene";
}

void buildServiceObjects(const ServiceDocuments& docs) {
    // Set before the reader is created, so the folder is known by the time the reader first needs
    // it.
    Localization::TextReader::resourceFolder = GameContent::defaultFolder();
    survivor("TextReader")->addComponent<Localization::TextReader>();
    survivor("LanguageHandler")->addComponent<LanguageHandler>();
    survivor("LoginHandler")->addComponent<LoginHandler>();

    GameObject* canvas = survivor("ServicesCanvas");
    canvas->addComponent<engine::RectTransform>()->stretch();
    canvas->addComponent<engine::Canvas>()->sortingOrder = 50;
    engine::Transform* root = &canvas->transform();

    GameObject* rate = buildPage(docs.rate, root, "RatePopUp");
    auto* ratePage = rate->addComponent<RatePopUp_Vantrel>();
    // Every child of Stars gets the click component, but just those with a Button enter the page's
    // list, in child order. With children button, label, button the list has two entries, and the
    // last one is at index 1.
    if (engine::Transform* stars = rate->transform().find("Panel/Stars"))
        for (int i = 0; i < stars->childCount(); ++i) {
            GameObject* star = stars->getChild(i)->gameObject();
            star->addComponent<OnClickRate>();
            if (auto* b = star->getComponent<engine::Button>()) ratePage->Stars.push_back(b);
        }
    // Gives null for a path the page does not have, so the component's field stays null instead of
    // the build failing.
    auto part = [](GameObject* page, std::string_view path) -> GameObject* {
        engine::Transform* t = page->transform().find(path);
        return t ? t->gameObject() : nullptr;
    };
    ratePage->RateButton = part(rate, "Panel/Rate");
    ratePage->ThankYouButton = part(rate, "Panel/ThankYou");
    ratePage->LaterButton = part(rate, "Panel/Later");
    // The handlers hold plain pointers. The button, the component and the page belong to the same
    // object tree, so the handler does not outlast what it points to.
    onClick(rate, "Panel/Rate", [ratePage, rate] { ratePage->RateButtonClicked(rate); });
    onClick(rate, "Panel/ThankYou", [ratePage, rate] { ratePage->ThankYouButtonClicked(rate); });
    onClick(rate, "Panel/Later", [ratePage, rate] { ratePage->CloseButton(rate); });
    survivor("RatePopHandler")->addComponent<RatePopHandler>()->RatePopObj = rate;

    GameObject* exit = buildPage(docs.exit, root, "ExitGamePage");
    auto* exitPage = exit->addComponent<ExitGamePage>();
    exitPage->exitTexture = engine::ui::find<engine::RawImage>(exit, "Panel/Picture/Texture");
    onClick(exit, "Panel/Quit", [exitPage] { exitPage->onExitPage(); });
    onClick(exit, "Panel/Stay", [exitPage] { exitPage->cancleQuit(); });
    onClick(exit, "Panel/Get", [exitPage] { exitPage->openExitgameURL(); });
    onClick(exit, "Panel/Picture", [exitPage] { exitPage->openExitgameURL(); });
    // This hook is static and can outlive the page, unlike the button handlers. It therefore holds
    // a Ref and tests it on each call, and does nothing once the page is gone.
    ServicesHooks::showExitPage = [ref = engine::Ref<GameObject>(exit)] {
        if (GameObject* page = ref.get()) page->setActive(true);
    };

    GameObject* languages = buildPage(docs.language, root, "LanguageSelection");
    auto* selection = languages->addComponent<LanguageSelection>();
    if (engine::Transform* board = languages->transform().find("Panel/Board")) {
        selection->Board = board;
        // The handler passes the child's index, not a count of buttons: with children button,
        // label, button the last one selects 2. The order of the children in the document
        // therefore decides which language a button stands for.
        for (int i = 0; i < board->childCount(); ++i)
            if (auto* b = board->getChild(i)->gameObject()->getComponent<engine::Button>())
                b->onClick.subscribe([selection, i] { selection->OnLanguageSelect(i); });
    }
    onClick(languages, "Panel/Close", [selection] { selection->OnCloseClick(); });

    GameObject* list = buildPage(docs.languageList, root, "SelectLanguage");
    auto* listHandler = list->addComponent<SelectLanguageHandler>();
    listHandler->dropDownListMultiLanguage = engine::ui::find<engine::Dropdown>(list, "Panel/List");
    onClick(list, "Panel/Close", [list] { list->setActive(false); });

    if (!serviceOptions().openPage.empty()) {
        auto* opener = survivor("PageOpener")->addComponent<PageOpener>();
        opener->page = serviceOptions().openPage;
        opener->rate = rate;
        opener->exit = exit;
        opener->languages = languages;
        opener->languageList = list;
        opener->friends = docs.friends;
    }
}

// Turns the document's page file names into page numbers: a file at index 2 of
// UIManager::kPageFiles stores its button path under buttons[2]. Entries with an unknown file or a
// path that is not text are logged and skipped. The component is added even when the document is
// missing, just without paths from here.
void attachPageBackKeys(GameObject* uiRoot) {
    auto* keys = uiRoot->addComponent<PageBackKeys>();
    const json& doc = ServiceDocuments::shipped().backKeys;
    if (!doc.is_object()) return;
    for (const auto& [file, path] : doc.items()) {
        const auto* it =
            std::find_if(std::begin(UIManager::kPageFiles), std::end(UIManager::kPageFiles),
                         [&](const char* f) { return file == f; });
        if (it == std::end(UIManager::kPageFiles) || !path.is_string()) {
            spdlog::warn("back keys: '{}' is not a page with a button path; ignored", file);
            continue;
        }
        keys->buttons[static_cast<int>(it - std::begin(UIManager::kPageFiles))] =
            path.get<std::string>();
    }
}

void registerLoginScene(const ServiceDocuments& docs) {
    // The function runs at each load of the scene, long after this call has returned, and it
    // captures docs by reference. The documents must therefore live as long as the registration,
    // as the ones from shipped() do.
    engine::SceneManager::registerScene("LoginScene", [&docs] {
        // After the login the game itself starts.
        if (PluginManager::Instance) PluginManager::Instance->NextScene = "GameScene";
        GameObject* canvas = GameObject::create("LoginCanvas");
        canvas->addComponent<engine::RectTransform>()->stretch();
        canvas->addComponent<engine::Canvas>();
        GameObject* page = buildPage(docs.login, &canvas->transform(), "Login");
        auto* calls = page->addComponent<LoginSceneCalls>();
        if (engine::Transform* t = page->transform().find("Loading"))
            calls->Loading = t->gameObject();
        calls->privacyPolicyCheckbox = engine::ui::find<engine::Toggle>(page, "Panel/Privacy/Box");
        calls->userAgreementCheckbox =
            engine::ui::find<engine::Toggle>(page, "Panel/Agreement/Box");
        // Finds the language page that buildServiceObjects() made, so that must have run before
        // this scene loads. The lookup is by name: a page document that gives the page another
        // name leaves the field unset.
        if (GameObject* services = GameObject::find("ServicesCanvas"))
            if (engine::Transform* t = services->transform().find("LanguageSelection"))
                calls->LanguageSelection = t->gameObject();
        const engine::JsonFields links =
            engine::JsonFields(docs.login, "ui/services/login.json").fields("links");
        calls->privacyPolicyUrl = links.text("privacy_policy", "");
        calls->userAgreementUrl = links.text("user_agreement", "");
        onClick(page, "Panel/Guest", [calls] { calls->Guest(); });
        onClick(page, "Panel/Facebook", [calls] { calls->Facebook(); });
        onClick(page, "Panel/Twitter", [calls] { calls->Twitter(); });
        onClick(page, "Panel/Language", [calls] { calls->OnLanguageSelectionClick(); });
        onClick(page, "Panel/Privacy/Label", [calls] { calls->PrivacyPolicy(); });
        onClick(page, "Panel/Agreement/Label", [calls] { calls->UserAgreements(); });
        // buildPage() returns the page hidden; it is shown last, when its fields, links and
        // handlers are all set.
        page->setActive(true);
    });
}

}  // namespace app
