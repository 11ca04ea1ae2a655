// The fixed-function state each pass draws with, as data: one row of renderStates per pass or
// per step of a pass, applied whole by ApplyRenderState. A pass sets every state of the table
// when it begins, so no pass depends on what the one before it left, and none saves and restores
// these states: the next row sets them all again. Lighting, materials and programs are the
// passes' own and are not in the table.
#pragma once

#include <GL/gl.h>

// One face's stencil test: the function against ref (masks all bits), and the operations where
// the stencil test fails, where the depth test fails, and where both pass.
struct STENCIL_FACE {
    GLenum func = GL_ALWAYS;
    GLenum fail = GL_KEEP, depthFail = GL_KEEP, depthPass = GL_KEEP;
};

struct RENDER_STATE {
    bool depthTest = true;
    GLenum depthFunc = GL_LEQUAL;
    bool depthWrite = true;
    bool colorWrite = true;
    GLenum cullFace = GL_BACK;  // GL_NONE: both sides drawn
    GLenum shadeModel = GL_SMOOTH;
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;  // ONE, ZERO: no blending
    bool stencilTest = false;
    bool twoSidedStencil = false;  // front for the faces seen from the front, back for the others
    STENCIL_FACE front, back;      // back only with twoSidedStencil
    GLfloat lineWidth = 1;
    bool scissorTest = false;  // the counting rows: only inside the light's rectangle (glScissor)
};

enum RENDER_STATE_NAME {
    STATE_SCENE,                // the ambient and full-light passes and the light: depth laid down
    STATE_LIT,                  // where the count is 0, over the ambient pass's depth
    // A light after the first, added on the depths laid down (equal, not written), blended one
    // to one: where its count is 0, or everywhere (modulative lighting's full light, or no count).
    STATE_LIGHT_ADDED,
    STATE_LIGHT_ADDED_EVERYWHERE,
    STATE_DARKENED,             // where the count is not 0, multiplied, over everything
    STATE_DARKENED_EVERYWHERE,  // the same without a count
    // The counting rows: in one-sided stencil each volume is drawn twice, the faces counted up
    // and then those counted down, each draw culling the other's faces; in two-sided stencil once,
    // the two kinds counted by their own sides' operations, wrapping so that order is no matter.
    // The _UNCULLED rows count every face of a draw up, or down, whichever way it faces.
    STATE_ZPASS_UP,
    STATE_ZPASS_DOWN,
    STATE_ZPASS_TWO_SIDED,
    STATE_ZPASS_UP_UNCULLED,
    STATE_ZPASS_DOWN_UNCULLED,
    STATE_ZFAIL_UP,
    STATE_ZFAIL_DOWN,
    STATE_ZFAIL_TWO_SIDED,
    STATE_ZFAIL_UP_UNCULLED,
    STATE_ZFAIL_DOWN_UNCULLED,
    STATE_STENCIL_CLEAR,    // a clear of the stencil within the scissor rectangle set after it
    STATE_VIEW_FACES,       // the volumes view: every face in front of the surface counted
    STATE_VIEW_TINT,        // its tints, a layer at a time: where the layer is at most the count
    STATE_VIEW_COUNT,       // the counts view's: where the count is the one given
    STATE_VIEW_SILHOUETTE,  // the silhouette edges, over the frame's depth
    RENDER_STATE_COUNT
};

extern const RENDER_STATE (&renderStates)[RENDER_STATE_COUNT];

// Sets every state of the row; stencilRef is what the row's stencil functions compare with.
// wrapOneSided: the one-sided counting rows' increments and decrements wrap (the two-sided rows
// always do), for volumes that may stack past 255.
void ApplyRenderState(RENDER_STATE_NAME name, GLint stencilRef = 0, bool wrapOneSided = false);
// The same rows in an OpenGL 3.3 core or GLES 3 context, for the GLES 3 renderer: no shade
// model or line width (a shader's and the debug views' business there), and two-sided stencil
// by glStencilOpSeparate, whose wrapping operations are core.
void ApplyCoreRenderState(RENDER_STATE_NAME name, GLint stencilRef = 0, bool wrapOneSided = false);
