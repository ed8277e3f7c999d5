// The selected language (stored under "LanguageIndex") and the observers that show localized
// texts. Texts are looked up by their English phrase. The handler listens for scene loads:
// observers enabled while a scene loads get their texts in one pass when it has loaded.
#pragma once

#include <string>
#include <vector>

#include "engine/object.hpp"

class Observer;

class LanguageHandler : public engine::Behaviour {
  public:
    static std::vector<Observer*> observers;
    static bool isSceneLoading;
    static LanguageHandler* _instance;
    // The handler object; searched for in the loaded scenes when not yet known.
    static LanguageHandler* Instance();

    static int currentLanguageIndex();
    static void setCurrentLanguageIndex(int index);

    // The key's text in the current language; empty when that language has no such key.
    static std::string GetCurrentLanguageText(const std::string& key);
    static void SetLanguageIndex(int index);
    // Selects the first language whose name equals the upper-cased name; the index stays
    // when none does. Observers are updated either way.
    static void SetLanguageIndex(const std::string& languageName);
    // At start: the stored choice, else the system language when the resource has it.
    static void SetLanguageIndex();
    static void UpdateLanguageText();
    static void OnLanguageChanged();
    // A fresh process (tests).
    static void ResetStatics();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    int loadedToken_ = 0, unloadedToken_ = 0;
};
