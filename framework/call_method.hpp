// One back-button handler: how an open page closes itself on a back press.
#pragma once

#include <functional>
#include <string>

#include "engine/object.hpp"
#include "framework/method_type.hpp"

class CallMethod {
  public:
    using Func = std::function<void()>;
    using Function = std::function<void(const std::string&)>;
    using FunctionGameObject = std::function<void(engine::GameObject*)>;

    std::string parameter;
    ::MethodType MethodType = ::MethodType::NONPARAMETERIZED;
    Func fun;
    Function function;
    FunctionGameObject functionGameObject;

    static CallMethod NonParameterized(Func f) {
        CallMethod m;
        m.MethodType = ::MethodType::NONPARAMETERIZED;
        m.fun = std::move(f);
        return m;
    }
    static CallMethod Parameterized(Function f, std::string parameter) {
        CallMethod m;
        m.MethodType = ::MethodType::PARAMETERIZED;
        m.function = std::move(f);
        m.parameter = std::move(parameter);
        return m;
    }
    static CallMethod WithGameObject(FunctionGameObject f) {
        CallMethod m;
        m.MethodType = ::MethodType::GAMEOBJECTPARAM;
        m.functionGameObject = std::move(f);
        return m;
    }

    // Runs the handler by its kind. A GAMEOBJECTPARAM handler gets a new, empty object named
    // "BTN_BACK". A handler without a callable is logged and skipped.
    void Run() const;

    // Records are compared by an identity the page keeps, so a page can tell whether its own
    // record is already the last entry.
    std::string owner;
};
