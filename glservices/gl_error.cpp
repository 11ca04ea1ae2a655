// The per-frame GL error report: at most one recorded error code is taken and written to the
// run log in words.
#include "platform/app_window.h"

#include "glservices/log_file.h"

#include <GL/gl.h>

void APP_WINDOW::ReportGLError() {
    // One code per call: several pending codes are reported over the following frames.
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    errorLog.WriteError("OpenGL Error:");
    switch (code) {
        case GL_INVALID_ENUM:
            errorLog.WriteError("\tGL_INVALID_ENUM");
            errorLog.WriteError("\tGLenum Argument out of range.");
            break;
        case GL_INVALID_VALUE:
            errorLog.WriteError("\tGL_INVALID_VALUE");
            errorLog.WriteError("\tNumeric Argument out of range.");
            break;
        case GL_INVALID_OPERATION:
            errorLog.WriteError("\tGL_INVALID_OPERATION");
            errorLog.WriteError("\tInvalid Operation in current state.");
            break;
        case GL_STACK_OVERFLOW:
            errorLog.WriteError("\tGL_STACK_OVERFLOW");
            errorLog.WriteError("\tStack Overflow.");
            break;
        case GL_STACK_UNDERFLOW:
            errorLog.WriteError("\tGL_STACK_UNDERFLOW");
            errorLog.WriteError("\tStack Underflow.");
            break;
        case GL_OUT_OF_MEMORY:
            errorLog.WriteError("\tGL_OUT_OF_MEMORY");
            errorLog.WriteError("\tOut of memory.");
            break;
        default:
            break;  // a code of an extension: the first line alone
    }
}
