// Building GL shader programs from source text. A stage that does not compile, or a program that
// does not link, is logged with the driver's own message under the caller's name; the ids are
// returned all the same, so the caller decides what a broken program means for it.
#pragma once

#include <epoxy/gl.h>

namespace render {

// Compiles `src` with `defines` (lines of #define) placed after its #version line, or a version
// line of our own when the source has none. `who` names the caller in the log.
GLuint compileShaderStage(GLenum type, const char* src, const char* defines, const char* who);

// Links a vertex and a fragment stage into a program; the stages are deleted once linked.
GLuint linkShaderProgram(const char* vs, const char* fs, const char* fsDefines, const char* who);

}  // namespace render
