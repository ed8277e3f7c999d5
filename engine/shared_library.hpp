// A system library opened on first use, for the ones only some runs need: the video reader's
// (FFmpeg, which brings a hundred more with it) and the network's (libcurl and its TLS stack).
// A headless race loads neither, so the program starts without resolving their symbols.
//
// An opened library stays loaded for the rest of the process (both keep threads and global
// state that do not survive being unloaded).
#pragma once

#include <string>

namespace engine {

class SharedLibrary {
  public:
    // Opens `soname` through the loader's usual search path; when it cannot be opened, the
    // library is not open and error() says why.
    explicit SharedLibrary(const std::string& soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Why the library or the last symbol asked for could not be had ("" when all went well).
    const std::string& error() const { return error_; }

    // Points `function` at the library's `name`; false (null, with error() set) when the
    // library is not open or has no such symbol.
    template <class F>
    bool bind(F*& function, const char* name) {
        function = reinterpret_cast<F*>(symbol(name));
        return function != nullptr;
    }

  private:
    void* symbol(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace engine
