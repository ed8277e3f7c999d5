/*
 * Each activation draws a fresh word, so HideMe prepares the next draw.
 */
#include "presentation/apprec_text.hpp"

void ApprecText::OnEnable() {
    const int r = engine::Random::range(0, 4);
    if (displaytext) displaytext->text = kWords[r];
}

void ApprecText::HideMe() {
    gameObject()->setActive(false);
}
