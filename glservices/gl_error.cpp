// The per-frame GL error report: at most one recorded error code is taken and written to the
// run log in words.
#include "glservices/gl_error.h"

#include "glservices/log_file.h"

#include <GL/gl.h>

namespace {

struct GL_ERROR_TEXT {
    GLenum code;
    const char* name;
    const char* explanation;
};

const GL_ERROR_TEXT errorTexts[] = {
    {GL_INVALID_ENUM, "\tGL_INVALID_ENUM", "\tGLenum Argument out of range."},
    {GL_INVALID_VALUE, "\tGL_INVALID_VALUE", "\tNumeric Argument out of range."},
    {GL_INVALID_OPERATION, "\tGL_INVALID_OPERATION", "\tInvalid Operation in current state."},
    {GL_STACK_OVERFLOW, "\tGL_STACK_OVERFLOW", "\tStack Overflow."},
    {GL_STACK_UNDERFLOW, "\tGL_STACK_UNDERFLOW", "\tStack Underflow."},
    {GL_OUT_OF_MEMORY, "\tGL_OUT_OF_MEMORY", "\tOut of memory."},
};

}  // namespace

unsigned int ReportGLError() {
    // One code per call: several pending codes are reported over the following frames.
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return code;
    errorLog.WriteError("OpenGL Error:");
    // A code of an extension gets the first line alone.
    for (const GL_ERROR_TEXT& text : errorTexts) {
        if (text.code != code) continue;
        errorLog.WriteError("%s", text.name);
        errorLog.WriteError("%s", text.explanation);
    }
    return code;
}
