// Placeholder: the tween runner is being written.
#include "engine/tween.hpp"

namespace engine {
float ease(EaseType, float t) {
    return t;
}
std::optional<EaseType> easeFromName(std::string_view) {
    return std::nullopt;
}
std::optional<LoopType> loopFromName(std::string_view) {
    return std::nullopt;
}
TweenId Tween::moveTo(GameObject*, const TweenArgs&) {
    return 0;
}
TweenId Tween::moveFrom(GameObject*, const TweenArgs&) {
    return 0;
}
TweenId Tween::scaleTo(GameObject*, const TweenArgs&) {
    return 0;
}
TweenId Tween::scaleFrom(GameObject*, const TweenArgs&) {
    return 0;
}
TweenId Tween::rotateTo(GameObject*, const TweenArgs&) {
    return 0;
}
TweenId Tween::punchScale(GameObject*, Vector3, const TweenArgs&) {
    return 0;
}
TweenId Tween::valueTo(GameObject*, float, float, const TweenArgs&) {
    return 0;
}
void Tween::stop(TweenId) {}
void Tween::stop(GameObject*, bool) {}
int Tween::count(GameObject*) {
    return 0;
}
int Tween::countAll() {
    return 0;
}
void Tween::clear() {}
}  // namespace engine
