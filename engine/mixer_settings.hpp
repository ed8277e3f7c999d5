// How the mix is balanced, read from the sound folder's "mix.json": the master section, the fade
// time, a gain per group of clips (music, engine, horns, effects, ui), each clip's group, trim
// and voice limits, and how far away positioned sources are heard.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/mixer_core.hpp"

namespace engine {

class MixerSettings {
  public:
    struct Group {
        float gainDb = 0;
        bool spatial = false;  // its sources are panned and attenuated by their position
    };
    struct Clip {
        std::string group;
        float gainDb = 0;
        int maxVoices = 0;
        float retriggerMs = 0;
    };
    // Positioned sources: full level within `nearDistance` of the camera, then falling off as
    // nearDistance / distance, and fading to silence between half of `farDistance` and it.
    struct Spatial {
        float nearDistance = 10;
        float farDistance = 200;
        float panWidth = 0.8f;  // pan of a source straight to the side
    };

    MasterSettings master;
    Spatial spatial;
    std::string defaultGroup = "effects";
    std::map<std::string, Group> groups;
    std::map<std::string, Clip> clips;

    // Reads the file. A missing or malformed file, or a bad value, is logged and leaves the
    // defaults (unity gains, no limits) in place for what it concerns.
    static MixerSettings load(const std::filesystem::path& file);
    static MixerSettings fromJson(const nlohmann::json& doc, const std::string& where);

    // Fills the clip's gain and limits from its name.
    void applyTo(const std::string& clipName, ClipData& clip) const;
    bool isSpatial(const std::string& clipName) const;
    // Pan and distance gain of a source at `local`, in the camera's own space (x right, z ahead).
    void place(float localX, float localY, float localZ, float& pan, float& gain) const;

  private:
    const Group* groupOf(const std::string& clipName) const;
};

}  // namespace engine
