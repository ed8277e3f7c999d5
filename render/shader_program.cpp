/*
 * Turns a vertex and a fragment source into a linked GL program; a stage that failed to compile is
 * still attached, so one bad source logs a compile error and then a link error.
 */
#include "render/shader_program.hpp"

#include <spdlog/spdlog.h>

#include <cstring>

namespace render {

GLuint compileShaderStage(GLenum type, const char* src, const char* defines, const char* who) {
    const bool versioned = std::strncmp(src, "#version", 8) == 0;
    // GLSL wants #version before anything else, so the source's own version line is dropped,
    // whatever it says, and 330 core leads.
    const char* body = versioned ? std::strchr(src, '\n') + 1 : src;
    const char* parts[] = {"#version 330 core\n", defines, body};
    GLuint s = glCreateShader(type);
    // Null lengths mean zero-terminated pieces, joined without separators: non-empty defines must
    // end in a newline.
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        spdlog::error("{}: shader does not compile: {}", who, log);
    }
    return s;
}

GLuint linkShaderProgram(const char* vs, const char* fs, const char* fsDefines, const char* who) {
    GLuint p = glCreateProgram();
    // The defines reach the fragment stage only.
    GLuint a = compileShaderStage(GL_VERTEX_SHADER, vs, "", who);
    GLuint b = compileShaderStage(GL_FRAGMENT_SHADER, fs, fsDefines, who);
    glAttachShader(p, a);
    glAttachShader(p, b);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        spdlog::error("{}: shader program does not link: {}", who, log);
    }
    // A stage still attached is only marked for deletion and keeps its compiled form for as
    // long as the program lives; detached, it goes now.
    glDetachShader(p, a);
    glDetachShader(p, b);
    glDeleteShader(a);
    glDeleteShader(b);
    return p;
}

}  // namespace render
