// Extension set-up: which of the three extensions that some shadow techniques need the driver
// lists, whether it keeps vertex and index arrays in buffer objects, whether it runs geometry
// shaders beside the fixed-function stages, and the entry points of those that are present. Runs once at start-up, with the
// rendering context current; every flag and pointer is only read afterwards.
//
// The pointers live in namespace glext, named like the GL functions they hold: outside the
// global namespace they cannot interpose on libGL's exported functions of the same name.
// Callers write glext::glBindProgramARB(...) or use the namespace.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// True once the matching set-up found the extension listed and usable.
extern bool hasArbVertexProgram;
extern bool hasExtStencilTwoSide;
extern bool hasExtStencilWrap;
extern bool hasArbVertexBufferObject;
extern bool hasGeometryShader;
extern bool hasTransformFeedback;
extern bool hasKhrDebug;

// Each set-up logs one line ("... supported!" or "... unsupported!") and returns whether the
// extension can be used. An extension that is listed but lacks an entry point that the
// program calls counts as missing, so that no call ever goes through a null pointer.
bool DetectExtStencilTwoSide();
bool DetectExtStencilWrap();
bool DetectArbVertexProgram();
// Without buffer objects every array is read from the program's memory (GL 1.1).
bool DetectArbVertexBufferObject();
// Geometry shaders come with OpenGL 3.2, not as an extension; they are used beside the
// fixed-function stages, which a core profile has removed. Logged as "Geometry shaders ...".
bool DetectGeometryShader();

// Transform feedback that a later draw replays by itself (OpenGL 4.0, or GL_ARB_transform_feedback2
// on 3.x), into buffer objects: how the geometry shader's output is kept for a second draw. Used
// only to draw the same pixels at less cost, so found without a log line. Needs the geometry
// shaders and buffer objects found first.
bool DetectTransformFeedback();

// Debug groups and object labels (GL_KHR_debug, core in OpenGL 4.3), which GL captures such as
// apitrace's and RenderDoc's show by name. Used for nothing else, so found without a log line:
// where the driver lacks them nothing changes.
bool DetectKhrDebug();
// Where KHR_debug is offered: what follows until PopDebugGroup is a group of that name, and an
// object (GL_BUFFER, GL_PROGRAM, GL_DISPLAY_LIST, ...) carries a label. Nothing otherwise.
void PushDebugGroup(const char* name);
void PopDebugGroup();
void LabelObject(GLenum identifier, GLuint name, const char* label);

// Whether name is one of the space-separated tokens of extensions (whole tokens only,
// case-sensitive). A null list lists nothing.
bool IsExtensionListed(const char* extensions, const char* name);
// Whether the current context's GL_VERSION is major.minor or later.
bool IsGLVersionAtLeast(int major, int minor);

// Where the set-ups look entry points up: PlatformGetProcAddress. Tests may replace it.
extern void* (*extensionLoader)(const char* name);

// Every entry point of GL_ARB_vertex_program, in the order they are fetched.
#define ARB_VERTEX_PROGRAM_ENTRY_POINTS(X)                                  \
    X(PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB)                      \
    X(PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB)                      \
    X(PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB)                      \
    X(PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB)                      \
    X(PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB)                      \
    X(PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB)                      \
    X(PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB)                      \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB)                      \
    X(PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB)                      \
    X(PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB)                      \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB)                      \
    X(PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB)                      \
    X(PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB)                  \
    X(PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB)                    \
    X(PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB)                    \
    X(PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB)                    \
    X(PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB)                    \
    X(PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB)                    \
    X(PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB)                    \
    X(PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB)                    \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB)                    \
    X(PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB)                    \
    X(PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB)                    \
    X(PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB)                    \
    X(PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB)                    \
    X(PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB)                  \
    X(PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB)                  \
    X(PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB)                  \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB)                    \
    X(PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB)                    \
    X(PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB)                  \
    X(PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB)                  \
    X(PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB)                  \
    X(PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB)                \
    X(PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB)                \
    X(PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB)                \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)            \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB)    \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB)  \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)                        \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)                            \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)                      \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)                            \
    X(PFNGLPROGRAMENVPARAMETER4DARBPROC, glProgramEnvParameter4dARB)        \
    X(PFNGLPROGRAMENVPARAMETER4DVARBPROC, glProgramEnvParameter4dvARB)      \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB)        \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB)      \
    X(PFNGLPROGRAMLOCALPARAMETER4DARBPROC, glProgramLocalParameter4dARB)    \
    X(PFNGLPROGRAMLOCALPARAMETER4DVARBPROC, glProgramLocalParameter4dvARB)  \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB)    \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB)  \
    X(PFNGLGETPROGRAMENVPARAMETERDVARBPROC, glGetProgramEnvParameterdvARB)  \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB)  \
    X(PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC, glGetProgramLocalParameterdvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB)                          \
    X(PFNGLGETPROGRAMSTRINGARBPROC, glGetProgramStringARB)                  \
    X(PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB)                \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB)                \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB)                \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB)    \
    X(PFNGLISPROGRAMARBPROC, glIsProgramARB)

// The entry points of OpenGL 2.0 and 3.0 that make, drive and unbind a geometry-shader program.
#define GEOMETRY_SHADER_ENTRY_POINTS(X)                      \
    X(PFNGLCREATESHADERPROC, glCreateShader)                 \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                 \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)               \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                   \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)         \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                 \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)               \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                 \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                   \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)       \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)               \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)     \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                       \
    X(PFNGLUNIFORM1IPROC, glUniform1i)

// The entry points of OpenGL 3.0 and 4.0 that capture a draw's primitives and draw them again.
#define TRANSFORM_FEEDBACK_ENTRY_POINTS(X)                                \
    X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, glTransformFeedbackVaryings)    \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                          \
    X(PFNGLBEGINTRANSFORMFEEDBACKPROC, glBeginTransformFeedback)          \
    X(PFNGLENDTRANSFORMFEEDBACKPROC, glEndTransformFeedback)              \
    X(PFNGLGENTRANSFORMFEEDBACKSPROC, glGenTransformFeedbacks)            \
    X(PFNGLBINDTRANSFORMFEEDBACKPROC, glBindTransformFeedback)            \
    X(PFNGLDRAWTRANSFORMFEEDBACKPROC, glDrawTransformFeedback)

namespace glext {
#define DECLARE_ENTRY_POINT(type, name) extern type name;
ARB_VERTEX_PROGRAM_ENTRY_POINTS(DECLARE_ENTRY_POINT)
GEOMETRY_SHADER_ENTRY_POINTS(DECLARE_ENTRY_POINT)
TRANSFORM_FEEDBACK_ENTRY_POINTS(DECLARE_ENTRY_POINT)
#undef DECLARE_ENTRY_POINT
extern PFNGLACTIVESTENCILFACEEXTPROC glActiveStencilFaceEXT;  // GL_EXT_stencil_two_side
// GL_ARB_vertex_buffer_object
extern PFNGLGENBUFFERSARBPROC glGenBuffersARB;
extern PFNGLBINDBUFFERARBPROC glBindBufferARB;
extern PFNGLBUFFERDATAARBPROC glBufferDataARB;
extern PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB;
extern PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
}  // namespace glext
