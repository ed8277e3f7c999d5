// The configuration loader: holds the two configuration records. The base scene fills both;
// when start-up found the network, LoadServerData replaces BaseData by the server's document,
// or, when that fetch fails or its reply is not a valid document, by the copy packaged with
// the game, and then applies the fixed ad settings.
#pragma once

#include <filesystem>
#include <string>

#include "engine/net.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "framework/base_data.hpp"
#include "framework/common_data.hpp"

class ServerDataHandler : public engine::Behaviour {
  public:
    static ServerDataHandler* Instance;

    ::CommonData CommonData;
    ::BaseData BaseData;
    bool isInitilized = false;
    // Name (without ".txt") of the packaged copy of the document in `packageFolder`.
    std::string BaseDataFileName = "BaseData";
    std::string CommomDataFileName = "CommonData";
    // The game's packaged files (assets/).
    std::filesystem::path packageFolder;
    engine::net::Limits limits = engine::net::defaultLimits();

    // Where the records in use came from: "scene" (the base scene's records), "server" or
    // "packaged".
    std::string configSource = "scene";

    // Started by the hub only when start-up found the network; ends in
    // PluginManager::OnServerDataLoaded.
    engine::Routine LoadServerData();

    // The ad settings that hold whatever the document said.
    static void ApplyFixedAdSettings(::BaseData& data);
    // The packaged copy as a record; false (logged) when it is missing or not a document.
    bool ReadPackagedCopy(::BaseData& out) const;

    void Awake() override;
    void OnDestroy() override;
};
