/*
 * Holds the time endpoint setting and builds the data file path on demand.
 */
#include "framework/game_constants_vantrel.hpp"

#include "engine/app.hpp"

std::string GameConstants_Vantrel::DATE_TIME_URL;

std::filesystem::path GameConstants_Vantrel::LocalGameDataPath() {
    return engine::Application::persistentDataPath() / "GameData.dat";
}
