// A component that takes the plug-in's answers. The plug-in addresses each answer to a scene
// object by name; every receiver on that object is offered the message (a method name and one
// text) and says whether it handled it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class PluginMessageReceiver {
  public:
    virtual ~PluginMessageReceiver() = default;
    virtual bool OnPluginMessage(std::string_view method, const std::string& text) = 0;
};

}  // namespace platform
