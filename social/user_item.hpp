// One friend's row on the friends page: name, picture, a check box that adds the friend to the
// selection, and the receive and send buttons for the friend's app requests.
#pragma once

#include <functional>
#include <string>

#include "engine/engine.hpp"
#include "engine/net.hpp"
#include "engine/ui.hpp"

class UserItem : public engine::Behaviour {
  public:
    engine::Text* Name = nullptr;
    engine::RawImage* ProfilePicture = nullptr;
    std::string userID;
    int itemIndex = 0;
    engine::Toggle* checkBox = nullptr;
    std::string PlayerProfilePic;  // the picture's UI texture name, once downloaded
    engine::Button* ReceiveButton = nullptr;
    engine::Button* SendButton = nullptr;

    // Finds the row's parts by name (the row template's children).
    void Bind();
    void Receive();
    void Send() {}
    void LoadProfilePicture() {}
    std::string DeserializePictureUrl(const std::string&) { return {}; }
    // Downloads a picture; on success calls `callback` with it.
    engine::Routine DownloadPicture(std::string url,
                                    std::function<void(const engine::net::Picture&)> callback);
    void MyPictureCallback(const engine::net::Picture& texture);

    void Start() override;
    void OnDestroy() override;

  private:
    int toggleToken_ = 0;
};
