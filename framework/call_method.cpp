/*
 * Calls the stored handler that matches the record's kind; a call that is made returns at once, so
 * the error line is reached only when no callable was run.
 */
#include "framework/call_method.hpp"

#include <spdlog/spdlog.h>

void CallMethod::Run() const {
    switch (MethodType) {
        case ::MethodType::PARAMETERIZED:
            if (function) return function(parameter);
            break;
        case ::MethodType::NONPARAMETERIZED:
            if (fun) return fun();
            break;
        case ::MethodType::GAMEOBJECTPARAM:
            if (functionGameObject)
                return functionGameObject(engine::GameObject::create("BTN_BACK"));
            break;
    }
    spdlog::error("back-button handler of '{}' has no callable for its kind; ignored", owner);
}
