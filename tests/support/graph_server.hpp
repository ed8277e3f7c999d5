// A Graph-shaped server on 127.0.0.1 for the social SDK and its pages: the player ("/me"), the
// player's picture, the friends, the app requests, a friend's picture and the pictures
// themselves (small PNGs); anything else is a 404. It remembers the last request's target and
// Authorization header.
#pragma once

#include <stb_image_write.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_http_server.hpp"

class GraphServer {
  public:
    GraphServer() {
        httplib::Server& routes = http_.routes();
        routes.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content(R"({"name":"Ada Lovelace","id":"1001"})", "application/json");
        });
        routes.Get("/me/picture", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content(nlohmann::json{{"data", {{"url", url("/pictures/me.png")}}}}.dump(),
                            "application/json");
        });
        routes.Get("/me/friends", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"data":[{"name":"Bo","id":"7"},{"name":"Cy","id":"8"},
                                        {"name":"Di","id":"9"}]})",
                            "application/json");
        });
        routes.Get("/me/apprequests", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"data":[{"id":"r1","data":"give","from":{"id":"8","name":"Cy"}}]})",
                            "application/json");
        });
        routes.Get(
            R"(/(\d+)/picture)", [this](const httplib::Request& req, httplib::Response& res) {
                res.set_content(
                    nlohmann::json{
                        {"data", {{"url", url("/pictures/" + req.matches[1].str() + ".png")}}}}
                        .dump(),
                    "application/json");
            });
        routes.Get(R"(/pictures/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngBytes(), "image/png");
        });
        http_.start();
    }

    std::string url(const std::string& path) const { return http_.url(path); }
    std::string lastTarget() {
        std::lock_guard<std::mutex> g(lock_);
        return target_;
    }
    std::string lastAuthorization() {
        std::lock_guard<std::mutex> g(lock_);
        return authorization_;
    }

    // A 2 x 2 PNG (red, green, blue, near black), what every picture address answers.
    static std::string pngBytes() {
        const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
        std::string out;
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) {
                static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
            },
            &out, 2, 2, 4, rgba, 8);
        return out;
    }

  private:
    void remember(const httplib::Request& req) {
        std::lock_guard<std::mutex> g(lock_);
        target_ = req.target;
        authorization_ = req.get_header_value("Authorization");
    }

    std::mutex lock_;
    std::string target_, authorization_;
    LocalHttpServer http_;  // last: it stops before the members its handlers use go
};
