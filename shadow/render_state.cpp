#include "shadow/render_state.h"

#include "glservices/extensions.h"

#include <GL/glext.h>

#include <initializer_list>

namespace {

const GLuint allBits = ~0u;

// The table filled by name, each row from the scene's state with what differs.
struct STATE_TABLE {
    RENDER_STATE rows[RENDER_STATE_COUNT];

    STATE_TABLE() {
        RENDER_STATE& lit = rows[STATE_LIT];
        lit.stencilTest = true;
        lit.front.func = GL_EQUAL;

        RENDER_STATE& added = rows[STATE_LIGHT_ADDED];
        added = lit;
        added.depthFunc = GL_EQUAL;
        added.depthWrite = false;
        added.blendSource = GL_ONE;
        added.blendDestination = GL_ONE;
        rows[STATE_LIGHT_ADDED_EVERYWHERE] = added;
        rows[STATE_LIGHT_ADDED_EVERYWHERE].stencilTest = false;

        // The colour drawn multiplies the colour there: destination times source.
        RENDER_STATE& darkened = rows[STATE_DARKENED];
        darkened.depthTest = false;
        darkened.cullFace = GL_NONE;
        darkened.blendSource = GL_ZERO;
        darkened.blendDestination = GL_SRC_COLOR;
        darkened.stencilTest = true;
        darkened.front.func = GL_NOTEQUAL;
        rows[STATE_DARKENED_EVERYWHERE] = darkened;
        rows[STATE_DARKENED_EVERYWHERE].stencilTest = false;

        // A counting method: the operation's slot that counts (depth fail, or depth pass), the
        // faces counted up and down. Front faces of a volume are the sides facing a viewer outside it.
        auto counting = [&](RENDER_STATE_NAME up, RENDER_STATE_NAME down, RENDER_STATE_NAME twoSided,
                            RENDER_STATE_NAME upUnculled, RENDER_STATE_NAME downUnculled,
                            GLenum STENCIL_FACE::*slot, GLenum upFaces, GLenum downFaces) {
            RENDER_STATE volume;
            volume.colorWrite = false;
            volume.depthWrite = false;
            volume.depthFunc = GL_LESS;
            volume.shadeModel = GL_FLAT;
            volume.stencilTest = true;
            volume.scissorTest = true;
            rows[up] = rows[down] = rows[twoSided] = volume;
            rows[up].cullFace = downFaces;
            rows[up].front.*slot = GL_INCR;
            rows[down].cullFace = upFaces;
            rows[down].front.*slot = GL_DECR;
            RENDER_STATE& both = rows[twoSided];
            both.cullFace = GL_NONE;
            both.twoSidedStencil = true;
            STENCIL_FACE& counted = upFaces == GL_FRONT ? both.front : both.back;
            STENCIL_FACE& countedDown = upFaces == GL_FRONT ? both.back : both.front;
            counted.*slot = GL_INCR_WRAP_EXT;
            countedDown.*slot = GL_DECR_WRAP_EXT;
            rows[upUnculled] = rows[up];
            rows[upUnculled].cullFace = GL_NONE;
            rows[downUnculled] = rows[down];
            rows[downUnculled].cullFace = GL_NONE;
        };
        // zPass counts in front of the surface: the sides suffice. zFail behind it: the volume closed.
        counting(STATE_ZPASS_UP, STATE_ZPASS_DOWN, STATE_ZPASS_TWO_SIDED, STATE_ZPASS_UP_UNCULLED,
                 STATE_ZPASS_DOWN_UNCULLED, &STENCIL_FACE::depthPass, GL_FRONT, GL_BACK);
        counting(STATE_ZFAIL_UP, STATE_ZFAIL_DOWN, STATE_ZFAIL_TWO_SIDED, STATE_ZFAIL_UP_UNCULLED,
                 STATE_ZFAIL_DOWN_UNCULLED, &STENCIL_FACE::depthFail, GL_BACK, GL_FRONT);

        rows[STATE_STENCIL_CLEAR].scissorTest = true;

        // Every face in front of the surface, whichever way it faces, adds one.
        RENDER_STATE& faces = rows[STATE_VIEW_FACES];
        faces.colorWrite = false;
        faces.depthWrite = false;
        faces.depthFunc = GL_LESS;
        faces.cullFace = GL_NONE;
        faces.stencilTest = true;
        faces.front.depthPass = GL_INCR;
        faces.blendSource = GL_SRC_ALPHA;
        faces.blendDestination = GL_ONE_MINUS_SRC_ALPHA;

        RENDER_STATE& tint = rows[STATE_VIEW_TINT];
        tint.depthTest = false;
        tint.depthWrite = false;
        tint.cullFace = GL_NONE;
        tint.stencilTest = true;
        tint.front.func = GL_LEQUAL;  // ref <= count
        tint.blendSource = GL_SRC_ALPHA;
        tint.blendDestination = GL_ONE_MINUS_SRC_ALPHA;

        rows[STATE_VIEW_COUNT] = tint;
        rows[STATE_VIEW_COUNT].front.func = GL_EQUAL;

        RENDER_STATE& silhouette = rows[STATE_VIEW_SILHOUETTE];
        silhouette.depthWrite = false;
        silhouette.lineWidth = 2;
    }
};

const STATE_TABLE table;

GLenum Wrapped(GLenum op) { return op == GL_INCR ? GL_INCR_WRAP_EXT : op == GL_DECR ? GL_DECR_WRAP_EXT : op; }

void Enable(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void SetStencilFace(const STENCIL_FACE& face, GLint ref, bool wrap) {
    glStencilFunc(face.func, ref, allBits);
    if (wrap)
        glStencilOp(Wrapped(face.fail), Wrapped(face.depthFail), Wrapped(face.depthPass));
    else
        glStencilOp(face.fail, face.depthFail, face.depthPass);
}

// What both profiles set alike: depth, colour writes, culling, blending, the tests' switches.
void ApplyBufferStates(const RENDER_STATE& s) {
    Enable(GL_DEPTH_TEST, s.depthTest);
    glDepthFunc(s.depthFunc);
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    const GLboolean color = s.colorWrite ? GL_TRUE : GL_FALSE;
    glColorMask(color, color, color, color);
    Enable(GL_CULL_FACE, s.cullFace != GL_NONE);
    if (s.cullFace != GL_NONE) glCullFace(s.cullFace);
    const bool blend = s.blendSource != GL_ONE || s.blendDestination != GL_ZERO;
    Enable(GL_BLEND, blend);
    glBlendFunc(s.blendSource, s.blendDestination);
    Enable(GL_STENCIL_TEST, s.stencilTest);
    Enable(GL_SCISSOR_TEST, s.scissorTest);
}

}  // namespace

const RENDER_STATE (&renderStates)[RENDER_STATE_COUNT] = table.rows;

void ApplyRenderState(RENDER_STATE_NAME name, GLint stencilRef, bool wrapOneSided) {
    const RENDER_STATE& s = table.rows[name];
    ApplyBufferStates(s);
    glShadeModel(s.shadeModel);
    glLineWidth(s.lineWidth);
    // The two-sided extension keeps a back face's state of its own; without it there is one.
    if (hasExtStencilTwoSide) {
        if (s.twoSidedStencil) {
            glext::glActiveStencilFaceEXT(GL_BACK);
            SetStencilFace(s.back, stencilRef, false);
        }
        glext::glActiveStencilFaceEXT(GL_FRONT);
        Enable(GL_STENCIL_TEST_TWO_SIDE_EXT, s.twoSidedStencil);
    }
    SetStencilFace(s.front, stencilRef, wrapOneSided && !s.twoSidedStencil);
}

// A core profile always keeps both faces' stencil states: a one-sided row gives both the same.
void ApplyCoreRenderState(RENDER_STATE_NAME name, GLint stencilRef, bool wrapOneSided) {
    const RENDER_STATE& s = table.rows[name];
    ApplyBufferStates(s);
    const bool wrap = wrapOneSided && !s.twoSidedStencil;
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        const STENCIL_FACE& f = face == GL_BACK && s.twoSidedStencil ? s.back : s.front;
        glext::glStencilFuncSeparate(face, f.func, stencilRef, allBits);
        if (wrap)
            glext::glStencilOpSeparate(face, Wrapped(f.fail), Wrapped(f.depthFail), Wrapped(f.depthPass));
        else
            glext::glStencilOpSeparate(face, f.fail, f.depthFail, f.depthPass);
    }
}
