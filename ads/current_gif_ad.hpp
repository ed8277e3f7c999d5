// The house GIF ad the configuration document describes, shared by the handler that downloads it
// and the one that shows it.
#pragma once

#include "framework/common_data.hpp"
#include "framework/server_data_handler.hpp"

// The live configuration's GIF ad, or null before the configuration handler exists.
inline const CommonData::GifAdData* currentGifAd() {
    return ServerDataHandler::Instance ? &ServerDataHandler::Instance->CommonData.GifAd : nullptr;
}
