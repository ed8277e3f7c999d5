// Placeholder: layout, hit testing and dispatch are being written.
#include "engine/ui.hpp"

namespace engine {
Vector2 RectTransform::anchoredPosition() const {
    return {transform().localPosition.x, transform().localPosition.y};
}
void RectTransform::setAnchoredPosition(Vector2 p) {
    transform().localPosition.x = p.x;
    transform().localPosition.y = p.y;
}
void RectTransform::stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    setAnchoredPosition({0, 0});
}
Color Selectable::tint() const {
    return normalColor;
}
bool Button::click() {
    onClick();
    return true;
}
void Toggle::setIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    onValueChanged(on);
}
bool Toggle::click() {
    setIsOn(!isOn);
    return true;
}
void Dropdown::setValue(int v) {
    value = v;
}
bool Dropdown::click() {
    return true;
}
Vector2 ScrollRect::normalizedPosition() const {
    return {0, 0};
}
void ScrollRect::setNormalizedPosition(Vector2) {}
static Vector2 gScreen{1280, 720};
void UiSystem::setScreenSize(int w, int h) {
    gScreen = {float(w), float(h)};
}
Vector2 UiSystem::screenSize() {
    return gScreen;
}
float UiSystem::scaleFactor() {
    return 1;
}
ScreenRect UiSystem::screenRect(const RectTransform&) {
    return {};
}
Component* UiSystem::hit(Vector2) {
    return nullptr;
}
bool UiSystem::blocksPointer(Vector2) {
    return false;
}
bool UiSystem::pointerDown(Vector2) {
    return false;
}
void UiSystem::pointerMove(Vector2) {}
void UiSystem::pointerUp(Vector2) {}
void UiSystem::scroll(Vector2, float) {}
void UiSystem::forEachElement(const std::function<void(RectTransform&, const ScreenRect&)>&) {}
}  // namespace engine
