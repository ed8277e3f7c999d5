#include "ads/slider_view_vantrel.hpp"

#include <spdlog/spdlog.h>

#include <cmath>

SliderView_Vantrel* SliderView_Vantrel::Instance = nullptr;

void SliderView_Vantrel::Awake() {
    Instance = this;
}

void SliderView_Vantrel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SliderView_Vantrel::OnEnable() {
    delta.x = 100;
}

void SliderView_Vantrel::Back() {
    ShowingItem = ShowingItem - 1 < 0 ? childCount - 1 : ShowingItem - 1;
}

void SliderView_Vantrel::Forward() {
    ShowingItem = ShowingItem + 1 >= childCount ? 0 : ShowingItem + 1;
}

void SliderView_Vantrel::Arrow(const std::string& arrowType) {
    if (childCount <= 0) return;
    if (arrowType == "Left") {
        Back();
    } else if (arrowType == "Right") {
        Forward();
    }
}

void SliderView_Vantrel::Page(bool pressed, bool held, bool released, engine::Vector2 pointer,
                              float screenWidth) {
    if (pressed) {
        lastPos = firstPos = pointer;
        isDragging = true;
    } else if (held && isDragging) {
        delta = {pointer.x - lastPos.x, pointer.y - lastPos.y};
        spdlog::debug("delta X : {}", delta.x);
        spdlog::debug("delta Y : {}", delta.y);
        lastPos = pointer;
    }
    if (released && isDragging && childCount > 0) {
        float d = delta.x;
        if (d > 0) {
            Back();
        } else if (d < 0) {
            Forward();
        } else {
            // No movement in the last frame: the whole drag decides.
            const float whole = pointer.x - firstPos.x;
            if (std::fabs(whole) > static_cast<float>(static_cast<int>(screenWidth / 4))) {
                if (whole > 0) {
                    Back();
                } else {
                    Forward();
                }
            }
            delta.x = d = 50;
        }
        if (std::fabs(d) < 30) {
            delta.x = 50;
        } else if (std::fabs(d) > 100) {
            delta.x = 100;
        }
        isDragging = false;
    }
    if (!isDragging) Glide();
    DrawDots();
}

void SliderView_Vantrel::Glide() {
    if (!Content) return;
    float x = Content->anchoredPosition().x;
    const float target = -(referenceWidth * static_cast<float>(ShowingItem));
    const float speed = std::fabs(delta.x);
    if (std::fabs(target - x) > speed) {
        x += target > x ? speed : -speed;
    } else {
        x = target;
    }
    Content->setAnchoredPosition({x, 0});
}

void SliderView_Vantrel::DrawDots() {
    if (ShowingItem == PreviousItem) return;
    PreviousItem = ShowingItem;
    for (size_t k = 0; k < Dots.size(); ++k)
        if (Dots[k])
            Dots[k]->sprite = static_cast<int>(k) == ShowingItem ? CheckedImage : UnCheckedImage;
}

void SliderView_Vantrel::Update() {
    Page(engine::Input::fingerPressed(), engine::Input::fingerHeld(), engine::Input::fingerLifted(),
         engine::Input::pointer(), engine::UiSystem::screenSize().x);
}
