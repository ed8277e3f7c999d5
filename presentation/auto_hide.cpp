/*
 * Each showing cancels the call left from the last one, so it gets the full time.
 */
#include "presentation/auto_hide.hpp"

#include "presentation/apprec_text.hpp"

void AutoHide::OnEnable() {
    cancelInvoke("Hide");
    invoke("Hide", seconds);
}

void AutoHide::Hide() {
    if (auto* word = getComponent<ApprecText>()) {
        word->HideMe();
        return;
    }
    gameObject()->setActive(false);
}
