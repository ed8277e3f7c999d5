/*
 * Opens a shared library on construction and looks up symbols by name, keeping the latest
 * failure's text in error_.
 */
#include "engine/shared_library.hpp"

#include <dlfcn.h>

namespace engine {

SharedLibrary::SharedLibrary(const std::string& soname) : soname_(soname) {
    handle_ = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "cannot open " + soname;
    }
}

void* SharedLibrary::symbol(const char* name) {
    // error_ keeps the reason the open failed.
    if (!handle_) return nullptr;
    // Drops any older error, so the dlerror() text read below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (address) {
        error_.clear();
    } else {
        const char* why = dlerror();
        error_ = why ? why : soname_ + " has no " + name;
    }
    return address;
}

}  // namespace engine
