/*
 * Answers whether there is a connection, as a routine that polls one GET request frame by frame.
 * Shortcuts that need no request are taken first, and each path calls the callback once before the
 * routine ends.
 */
#include "framework/internet_handler.hpp"

#include <spdlog/spdlog.h>

#include "engine/runtime.hpp"

InternetHandler* InternetHandler::Instance = nullptr;

void InternetHandler::Awake() {
    Instance = this;
}

void InternetHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

engine::Routine InternetHandler::CheckInternetConnection(std::function<void(bool)> callback) {
    // Being offline outweighs platformConnected, so that flag cannot turn the answer true with the
    // network switched off.
    if (platformConnected && !engine::net::offline()) {
        callback(true);
        co_return;
    }
    if (probeUrl.empty() || engine::net::offline()) {
        // Nothing can answer: no waiting for a time-out that cannot succeed.
        callback(false);
        co_return;
    }
    auto request = engine::net::get(probeUrl, limits);
    while (!request->isDone()) {
        // The routine counts on timer being 0 and failed being false when it starts. The limit is
        // tested before the frame's time is added: with frames of 0.5 s and a timeOut of 10, the
        // 21st wait brings timer to 10.5 and the next test gives up.
        if (timer <= timeOut) {
            timer += engine::Time::deltaTime();
            co_await engine::wait::nextFrame();
        } else {
            failed = true;
            break;
        }
    }
    if (failed) {
        spdlog::warn("probe: no answer from {} within {} s", probeUrl, timeOut);
        request->cancel();
        callback(false);
        co_return;
    }
    if (request->failed()) {
        spdlog::warn("probe: {} failed: {}", probeUrl,
                     request->isNetworkError() ? request->error()
                                               : "HTTP " + std::to_string(request->status()));
        callback(false);
        co_return;
    }
    callback(true);
}
