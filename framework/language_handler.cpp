/*
 * Keeps the chosen language's index in Prefs and pushes texts to the registered observers. Each
 * way of choosing a language ends in UpdateLanguageText, which looks up every observer's key in
 * the current language's table. Start applies the stored or system language, and each scene load
 * later repeats the pass. The state is static, so it can be used without holding the handler
 * object.
 */
#include "framework/language_handler.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "engine/engine.hpp"
#include "framework/observer.hpp"
#include "framework/text_reader.hpp"

// Not owned: an observer has to leave the list before it is destroyed, since UpdateLanguageText
// calls through these pointers.
std::vector<Observer*> LanguageHandler::observers;
bool LanguageHandler::isSceneLoading = true;
LanguageHandler* LanguageHandler::_instance = nullptr;

namespace {
constexpr const char* kLanguageIndexKey = "LanguageIndex";
}

// Lets callers reach the handler before its Awake has run: the objects are searched and the first
// match is kept. Still null when there is no runtime or no handler.
LanguageHandler* LanguageHandler::Instance() {
    if (!_instance && engine::Runtime::currentOrNull()) {
        engine::Runtime::current().forEachObject([](engine::GameObject& o) {
            if (!_instance)
                if (auto* h = o.getComponent<LanguageHandler>()) _instance = h;
        });
    }
    return _instance;
}

int LanguageHandler::currentLanguageIndex() {
    return engine::Prefs::getInt(kLanguageIndexKey, 0);
}

void LanguageHandler::setCurrentLanguageIndex(int index) {
    engine::Prefs::setInt(kLanguageIndexKey, index);
}

std::string LanguageHandler::GetCurrentLanguageText(const std::string& key) {
    auto* reader = Localization::TextReader::Instance;
    const int index = currentLanguageIndex();
    // The index comes from storage and may not fit the loaded resource: index 7 with five
    // languages gives an empty text, as a missing reader does.
    if (!reader || index < 0 || index >= static_cast<int>(reader->allLanguages.size())) return {};
    const auto& table = reader->allLanguages[static_cast<size_t>(index)].keyValuePair;
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

void LanguageHandler::SetLanguageIndex(int index) {
    setCurrentLanguageIndex(index);
    UpdateLanguageText();
}

// Only the argument is upper-cased, so "French" matches a table named "FRENCH" but not one named
// "French".
void LanguageHandler::SetLanguageIndex(const std::string& languageName) {
    std::string name = languageName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto* reader = Localization::TextReader::Instance) {
        const int n = std::min<int>(Localization::TextReader::numberOfLanguages,
                                    static_cast<int>(reader->allLanguages.size()));
        for (int i = 0; i < n; ++i) {
            if (reader->allLanguages[static_cast<size_t>(i)].name == name) {
                setCurrentLanguageIndex(i);
                break;
            }
        }
    }
    UpdateLanguageText();
}

void LanguageHandler::SetLanguageIndex() {
    // Tests for the key and not the value, because 0 is both the default and a valid choice. When
    // the system language has no match nothing is stored, so the next start tries again.
    if (engine::Prefs::hasKey(kLanguageIndexKey)) {
        UpdateLanguageText();
        return;
    }
    SetLanguageIndex(engine::Application::systemLanguage());
}

void LanguageHandler::UpdateLanguageText() {
    // The loop runs over a copy because a callback may change the list. Each entry is looked up in
    // the live list before the call, so an observer removed by an earlier callback is skipped.
    const std::vector<Observer*> list = observers;  // an observer may switch itself off
    for (Observer* o : list)
        if (std::find(observers.begin(), observers.end(), o) != observers.end())
            o->OnLanguageChanged(GetCurrentLanguageText(o->key));
}

void LanguageHandler::OnLanguageChanged() {
    UpdateLanguageText();
}

void LanguageHandler::ResetStatics() {
    observers.clear();
    isSceneLoading = true;
    _instance = nullptr;
}

void LanguageHandler::Awake() {
    _instance = this;
}

void LanguageHandler::OnEnable() {
    loadedToken_ = engine::SceneManager::sceneLoaded().subscribe([](const engine::Scene&) {
        // The flag drops only after the pass, so it still reads true while the observers get their
        // texts.
        UpdateLanguageText();
        isSceneLoading = false;
    });
    unloadedToken_ = engine::SceneManager::sceneUnloaded().subscribe(
        [](const engine::Scene&) { isSceneLoading = true; });
}

void LanguageHandler::Start() {
    SetLanguageIndex();
    // The handler's own scene finished loading before it could listen; its observers have
    // their texts now, and later ones get theirs at once.
    if (isSceneLoading && engine::SceneManager::activeScene().isValid()) isSceneLoading = false;
}

void LanguageHandler::OnDisable() {
    // Paired with OnEnable; without it each re-enable would add another subscription and another
    // pass per scene load.
    engine::SceneManager::sceneLoaded().unsubscribe(loadedToken_);
    engine::SceneManager::sceneUnloaded().unsubscribe(unloadedToken_);
}

void LanguageHandler::OnDestroy() {
    // Cleared only by its holder, so a handler whose Awake ran later keeps its place.
    if (_instance == this) _instance = nullptr;
}
