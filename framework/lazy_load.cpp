/*
 * Hides GO at Awake and shows it through a delayed call that OnEnable starts.
 */
#include "framework/lazy_load.hpp"

LazyLoad::LazyLoad() {
    registerCall<&LazyLoad::ShowObject>("ShowObject");
}

void LazyLoad::Awake() {
    if (GO) GO->setActive(false);
}

void LazyLoad::OnEnable() {
    invoke("ShowObject", TimeDelay);
}

void LazyLoad::OnDisable() {
    // A pending call could otherwise show GO after the page has closed.
    cancelInvoke("ShowObject");
    if (GO) GO->setActive(false);
}

void LazyLoad::ShowObject() {
    if (GO) GO->setActive(true);
}
