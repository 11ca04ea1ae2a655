/*
 * Probes the current GL context for optional features, raising one has* flag per usable feature
 * and filling the glext pointers that the renderer calls through. Each set-up follows the same
 * path: ask the extension string or the GL version, fetch the entry points through
 * extensionLoader, check the ones that matter for null, then set the flag. DetectTransformFeedback
 * reads the flags of the geometry shader and buffer object set-ups, so it must run after both. The
 * debug helpers at run time test only hasKhrDebug and do nothing while it is false.
 */
#include "glservices/extensions.h"

#include "glservices/log_file.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

bool hasArbVertexProgram = false;
bool hasExtStencilTwoSide = false;
bool hasExtStencilWrap = false;
bool hasArbVertexBufferObject = false;
bool hasGeometryShader = false;
bool hasTransformFeedback = false;
bool hasKhrDebug = false;

void* (*extensionLoader)(const char* name) = PlatformGetProcAddress;

namespace glext {
// The same lists declare the pointers in the header, define them here and fetch them below, so a
// function added to a list needs no other edit for these three.
#define DEFINE_ENTRY_POINT(type, name) type name = nullptr;
ARB_VERTEX_PROGRAM_ENTRY_POINTS(DEFINE_ENTRY_POINT)
GEOMETRY_SHADER_ENTRY_POINTS(DEFINE_ENTRY_POINT)
TRANSFORM_FEEDBACK_ENTRY_POINTS(DEFINE_ENTRY_POINT)
#undef DEFINE_ENTRY_POINT
PFNGLACTIVESTENCILFACEEXTPROC glActiveStencilFaceEXT = nullptr;
PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
PFNGLPUSHDEBUGGROUPPROC glPushDebugGroup = nullptr;
PFNGLPOPDEBUGGROUPPROC glPopDebugGroup = nullptr;
PFNGLOBJECTLABELPROC glObjectLabel = nullptr;
}  // namespace glext

namespace {

// Each list entry expands to +1, so the assertion sums 0 +1 +1 ... and an entry lost from or added
// to the list stops the build.
#define COUNT_ENTRY_POINT(type, name) +1
static_assert(0 ARB_VERTEX_PROGRAM_ENTRY_POINTS(COUNT_ENTRY_POINT) == 62,
              "GL_ARB_vertex_program defines 62 entry points");
#undef COUNT_ENTRY_POINT

// A non-null result alone does not prove support, since loaders such as glXGetProcAddress may
// return a stub for an unsupported function. That is why the callers check the extension list or
// version first.
template <typename POINTER>
void Fetch(POINTER& pointer, const char* name) {
    pointer = reinterpret_cast<POINTER>(extensionLoader(name));
}

// glGetString returns null without a current context, and in a core profile for GL_EXTENSIONS;
// IsExtensionListed takes that as nothing listed.
bool IsListedByDriver(const char* name) {
    return IsExtensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// Logs the set-up's one line and returns its result.
bool Report(bool usable, const char* shortName) {
    if (usable)
        errorLog.WriteSuccess("%s supported!", shortName);
    else
        errorLog.WriteError("%s unsupported!", shortName);
    return usable;
}

}  // namespace

bool IsExtensionListed(const char* extensions, const char* name) {
    if (!extensions) return false;
    const size_t nameLength = std::strlen(name);
    const char* end = extensions + std::strlen(extensions);
    bool listed = false;
    // Runs of spaces give empty tokens, which never match; the whole list is scanned.
    for (const char* token = extensions; token < end;) {
        size_t n = std::strcspn(token, " ");
        // Comparing lengths first rules out prefixes: GL_NV_vertex_program (20 characters) does
        // not match the token GL_NV_vertex_program2 (21).
        if (n == nameLength && std::strncmp(token, name, n) == 0) listed = true;
        // Steps over the token and its space. After the last token this lands one past the
        // terminator, so the loop must test with < and not !=.
        token += n + 1;
    }
    return listed;
}

bool DetectExtStencilTwoSide() {
    bool usable = false;
    if (IsListedByDriver("GL_EXT_stencil_two_side")) {
        Fetch(glext::glActiveStencilFaceEXT, "glActiveStencilFaceEXT");
        usable = glext::glActiveStencilFaceEXT != nullptr;
    }
    if (usable) hasExtStencilTwoSide = true;
    return Report(usable, "EXT_stencil_two_side");
}

bool DetectExtStencilWrap() {
    // The extension adds stencil operations only, no functions.
    bool usable = IsListedByDriver("GL_EXT_stencil_wrap");
    if (usable) hasExtStencilWrap = true;
    return Report(usable, "EXT_stencil_wrap");
}

bool DetectArbVertexProgram() {
    using namespace glext;
    bool usable = false;
    if (IsListedByDriver("GL_ARB_vertex_program")) {
#define FETCH_ENTRY_POINT(type, name) Fetch(name, #name);
        ARB_VERTEX_PROGRAM_ENTRY_POINTS(FETCH_ENTRY_POINT)
#undef FETCH_ENTRY_POINT
        // The entry points the program calls; the others are fetched and never called.
        usable = glGenProgramsARB && glBindProgramARB && glProgramStringARB &&
                 glProgramEnvParameter4fvARB;
    }
    if (usable) hasArbVertexProgram = true;
    return Report(usable, "ARB_vertex_program");
}

bool DetectArbVertexBufferObject() {
    using namespace glext;
    bool usable = false;
    if (IsListedByDriver("GL_ARB_vertex_buffer_object")) {
        Fetch(glGenBuffersARB, "glGenBuffersARB");
        Fetch(glBindBufferARB, "glBindBufferARB");
        Fetch(glBufferDataARB, "glBufferDataARB");
        Fetch(glBufferSubDataARB, "glBufferSubDataARB");
        Fetch(glDeleteBuffersARB, "glDeleteBuffersARB");
        usable = glGenBuffersARB && glBindBufferARB && glBufferDataARB && glBufferSubDataARB && glDeleteBuffersARB;
    }
    if (usable) hasArbVertexBufferObject = true;
    return Report(usable, "ARB_vertex_buffer_object");
}

bool DetectKhrDebug() {
    using namespace glext;
    hasKhrDebug = false;
    // The functions are core from 4.3, so a driver of that version qualifies even if it does not
    // list the extension.
    if (!IsListedByDriver("GL_KHR_debug") && !IsGLVersionAtLeast(4, 3)) return false;
    Fetch(glPushDebugGroup, "glPushDebugGroup");
    Fetch(glPopDebugGroup, "glPopDebugGroup");
    Fetch(glObjectLabel, "glObjectLabel");
    hasKhrDebug = glPushDebugGroup && glPopDebugGroup && glObjectLabel;
    return hasKhrDebug;
}

void PushDebugGroup(const char* name) {
    // The length -1 tells GL that the name is null-terminated.
    if (hasKhrDebug) glext::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
}

void PopDebugGroup() {
    if (hasKhrDebug) glext::glPopDebugGroup();
}

void LabelObject(GLenum identifier, GLuint name, const char* label) {
    // Name 0 stands for no object, and labelling it would raise a GL error.
    if (hasKhrDebug && name != 0) glext::glObjectLabel(identifier, name, -1, label);
}

bool IsGLVersionAtLeast(int major, int minor) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int hasMajor = 0, hasMinor = 0;
    // Both numbers must parse: "4.6.0 ..." gives 4 and 6, while "OpenGL ES 3.2" gives none and
    // counts as too old. A higher major wins whatever its minor, so 4.0 satisfies 3.2.
    return version && std::sscanf(version, "%d.%d", &hasMajor, &hasMinor) == 2 &&
           (hasMajor > major || (hasMajor == major && hasMinor >= minor));
}

bool DetectGeometryShader() {
    using namespace glext;
    bool usable = IsGLVersionAtLeast(3, 2);
    if (usable) {
        // The profile mask exists from 3.2 on; asked of an older context it is an error.
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        usable = (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
    }
    if (usable) {
// The second macro chains the pointers into true && glCreateShader && ..., so a single null one
// makes the whole feature unusable.
#define FETCH_ENTRY_POINT(type, name) Fetch(name, #name);
        GEOMETRY_SHADER_ENTRY_POINTS(FETCH_ENTRY_POINT)
#undef FETCH_ENTRY_POINT
#define PRESENT(type, name) &&name
        usable = true GEOMETRY_SHADER_ENTRY_POINTS(PRESENT);
#undef PRESENT
    }
    if (usable) hasGeometryShader = true;
    return Report(usable, "Geometry shaders");
}

bool DetectTransformFeedback() {
    using namespace glext;
    hasTransformFeedback = false;
    if (!hasGeometryShader || !hasArbVertexBufferObject) return false;
    if (!IsGLVersionAtLeast(4, 0) && !IsListedByDriver("GL_ARB_transform_feedback2")) return false;
#define FETCH_ENTRY_POINT(type, name) Fetch(name, #name);
    TRANSFORM_FEEDBACK_ENTRY_POINTS(FETCH_ENTRY_POINT)
#undef FETCH_ENTRY_POINT
#define PRESENT(type, name) &&name
    hasTransformFeedback = true TRANSFORM_FEEDBACK_ENTRY_POINTS(PRESENT);
#undef PRESENT
    return hasTransformFeedback;
}
