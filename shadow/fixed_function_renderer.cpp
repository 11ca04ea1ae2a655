// The fixed-function renderer: the frame's passes in OpenGL 1.x with the extensions the
// techniques name. The scene is lit by GL's light 1 and colour material (or, on the vertex
// program's path, by the lighting program, which lights as fixed function does); the matrices
// come from the CPU (math/transform.h) and are loaded whole; each pass sets its rows of the
// render-state table. A volume is counted by the technique's extrusion, each in a file of its
// own: the CPU's volume (shadow_volume.cpp), the vertex program (vertex_program_path.cpp), the
// geometry shader (geometry_shader_path.cpp) and the hybrid (hybrid_path.cpp). The debug views'
// drawing is here too; what they show and why is in shadow/debug_views.cpp.
#include "shadow/fixed_function_renderer.h"

#include "glservices/extensions.h"
#include "glservices/overlay.h"
#include "shadow/caster.h"
#include "shadow/debug_views.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "shadow/render_state.h"
#include "shadow/renderer.h"
#include "shadow/room.h"
#include "shadow/shadow_volume.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

namespace {

const COLOR4 whiteColor(1, 1, 1, 1);
const COLOR4 lightSpecular(0, 0, 0, 0);  // the room's: no highlight
const COLOR4 noLight(0, 0, 0, 1);
const COLOR4 defaultSceneAmbient(0.2f, 0.2f, 0.2f, 1);  // GL's, which every other pass lights with

// What modulative lighting leaves of a shadowed pixel's colour: a wall facing the light keeps
// about this much of it in the additive frame's shadow.
const GLfloat darkening = 0.5f;


// Sets light 1 at the light's position, given under the camera transform.
void SetUpLight(const VEC3& lightPosition, const COLOR4& ambient, const COLOR4& diffuse, const COLOR4& specular) {
    const GLfloat position[4] = {lightPosition.x, lightPosition.y, lightPosition.z, 1};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_AMBIENT, &ambient.r);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, &diffuse.r);
    glLightfv(GL_LIGHT1, GL_SPECULAR, &specular.r);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);
}

// What SetUpLight and the lighting program turned on, off again.
void LightsOff(const TECHNIQUE& technique) {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glDisable(GL_COLOR_MATERIAL);
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM) glDisable(GL_VERTEX_PROGRAM_ARB);
}

// The object's caster placed, in the object's own colour.
void DrawCaster(const SCENE& scene, const SCENE_OBJECT& object) {
    glColor4fv(&object.color.r);
    glPushMatrix();
    SetUpObjectView(scene, object);
    object.caster->Draw();
    glPopMatrix();
}

// The room and the casters under the current light, the casters shiny where the light has a
// specular colour (the ambient pass's light has none). An object whose caster failed to build
// is left out.
void DrawRoomAndCasters(const SCENE& scene, const TECHNIQUE& technique, bool shiny) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM) UseLightingProgram();
    if (shiny) glMaterialfv(GL_FRONT, GL_SPECULAR, &lightSpecular.r);
    glColor3f(0.2f, 0.2f, 1.0f);
    DrawRoom();
    if (shiny) {
        glMaterialfv(GL_FRONT, GL_SPECULAR, &whiteColor.r);
        glMaterialf(GL_FRONT, GL_SHININESS, 32);
    }
    for (const SCENE_OBJECT& object : scene.objects)
        if (DrawnCaster(object)) DrawCaster(scene, object);
}

// A rectangle over the whole viewport at depth 0.5, both matrices identity for the draw: the
// views' tints, and the modulative frame's darkening.
void DrawFullScreenRectangle() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRectf(-1, -1, 1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The volumes view, with the stencil buffer as scratch. The volumes of a light counted the same
// way share a colour, so they are counted and shaded together: two rounds, zPass's and zFail's,
// per light.
void DrawVolumesView(const SCENE& scene, const TECHNIQUE& technique) {
    for (int light = 0; light < scene.lightCount; ++light) {
        for (bool zFail : {false, true}) {
            bool counted[sceneObjectCount];
            if (!VolumesCountedAlike(scene, technique, light, zFail, counted)) continue;
            ApplyRenderState(STATE_VIEW_FACES);
            glClear(GL_STENCIL_BUFFER_BIT);
            for (int n = 0; n < sceneObjectCount; ++n) {
                if (!counted[n]) continue;
                const SCENE_OBJECT& object = scene.objects[n];
                object.caster->PrepareVolume(technique, object.objectSpaceLights[light], EyeInObject(scene, object));
                glPushMatrix();
                SetUpObjectView(scene, object);
                object.caster->DrawVolume(technique, zFail);
                glPopMatrix();
            }
            FinishVolumes(technique);
            const COLOR4 tint = VolumesViewTint(scene, light, zFail);
            glColor4fv(&tint.r);
            for (int layer = 1; layer <= volumeLayersShown; ++layer) {
                ApplyRenderState(STATE_VIEW_TINT, layer);
                DrawFullScreenRectangle();
            }
        }
    }
}

// A caster's edges that break the classic volume, each kind in its colour, and the edges
// between a lit and an unlit triangle in the silhouette's, each drawn the way its lit triangle
// runs it, as the volume pushes it out.
void DrawCasterEdges(CASTER& caster, VEC3 light) {
    caster.ComputeClassicVolume(light);  // for faceLit
    glBegin(GL_LINES);
    for (const MODEL_EDGE& edge : caster.edges) {
        const EDGE_USE* uses = &caster.edgeUses[edge.firstUse];
        const COLOR4* color = edge.uses == 1 ? &openEdgeColor : edge.uses >= 3 ? &manyFacesEdgeColor : nullptr;
        bool forwards = true;
        if (!color) {
            if (caster.faceLit[uses[0].face] == caster.faceLit[uses[1].face]) continue;
            color = &silhouetteColor;
            forwards = (caster.faceLit[uses[0].face] ? uses[0] : uses[1]).direction > 0;
        }
        glColor4fv(&color->r);
        glVertex3fv(&caster.positions[forwards ? edge.a : edge.b].x);
        glVertex3fv(&caster.positions[forwards ? edge.b : edge.a].x);
    }
    glEnd();
}

// The silhouette of the CPU's search, on every path. On the vertex-program path these are the
// edges the exact extrusion opens: it moves each face as a whole (its own vertices), facing the
// light or not, and the degenerate quad on an edge stretches into a side exactly where a face
// that stays meets one sent to infinity. The geometry shader makes the same test on the same
// edges; only a face within rounding of the 0.01 may go the other way.
void DrawSilhouettesView(const SCENE& scene) {
    ApplyRenderState(STATE_VIEW_SILHOUETTE);
    glColor4fv(&silhouetteColor.r);
    // Scaled about the eye, every point keeps its pixel and comes 0.2% nearer: a line lying on
    // a surface passes the depth test against it, one behind the caster does not.
    TRANSFORM nearer;
    nearer.Scale(0.998f, 0.998f, 0.998f);
    nearer.Multiply(scene.camera.viewMatrix);
    glPushMatrix();
    for (const SCENE_OBJECT& object : scene.objects) {
        if (!DrawnCaster(object)) continue;
        glLoadMatrixf(PlacedOn(nearer, object).matrix.entries);
        DrawCasterEdges(*object.caster, object.objectSpaceLights[0]);
    }
    glPopMatrix();
}

void DrawCountsView(const SCENE& scene, const TECHNIQUE& technique) {
    const int light = CountsViewLight(scene, technique);
    if (CountsViewCountsAgain(scene, light)) {
        glClear(GL_STENCIL_BUFFER_BIT);
        CountShadowVolumes(scene, technique, light);
    }
    for (int count = 1; count <= 3; ++count) {
        glColor4fv(&countColors[count - 1].r);
        ApplyRenderState(count < 3 ? STATE_VIEW_COUNT : STATE_VIEW_TINT, count);  // the last: 3 <= count
        DrawFullScreenRectangle();
    }
}

class FIXED_FUNCTION_RENDERER : public RENDERER {
public:
    void BeginFrame(const SCENE& scene, bool clearColor) override;
    void DrawScene(const SCENE& scene, const TECHNIQUE& technique, int light, SCENE_LIGHTING lighting) override;
    void ClearStencil(const GLint rectangle[4]) override;
    void BeginCount(const GLint rectangle[4]) override;
    void CountVolume(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object, int light,
                     bool zFail) override;
    void FinishCount(const TECHNIQUE& technique) override;
    void Darken(bool everywhere) override;
    void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) override;
    void DrawLightSpheres(const SCENE& scene) override;
    void DrawOverlay(const OVERLAY_LINES& lines) override;
    void EndFrame() override;
};

void FIXED_FUNCTION_RENDERER::BeginFrame(const SCENE& scene, bool clearColor) {
    glLoadMatrixf(ViewTransform(scene).matrix.entries);
    ApplyRenderState(STATE_SCENE);  // every buffer writable for the clear
    if (clearColor)
        ClearBuffers();
    else
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Expects: the camera's view on the modelview. Leaves: lighting, colour material and any vertex
// program off again; the casters' material outlasts the pass, the next frame sets its own.
void FIXED_FUNCTION_RENDERER::DrawScene(const SCENE& scene, const TECHNIQUE& technique, int light,
                                        SCENE_LIGHTING lighting) {
    static const RENDER_STATE_NAME states[] = {STATE_SCENE, STATE_SCENE, STATE_LIT, STATE_LIGHT_ADDED,
                                               STATE_LIGHT_ADDED_EVERYWHERE};
    ApplyRenderState(states[lighting]);
    glEnable(GL_COLOR_MATERIAL);
    const SCENE_LIGHT& shown = scene.lights[light];
    const bool added = lighting == LIGHTING_ADDED || lighting == LIGHTING_ADDED_EVERYWHERE;
    // An added light has neither its own nor the scene's ambient term: the ambient pass gave it.
    if (added) {
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &noLight.r);
        SetUpLight(shown.position, noLight, shown.color, FullStrength(shown.color));
    } else if (lighting == LIGHTING_AMBIENT) {
        SetUpLight(shown.position, shown.color / 5, shown.color / 5, lightSpecular);
    } else {
        SetUpLight(shown.position, shown.color / 5, shown.color, whiteColor);
    }
    DrawRoomAndCasters(scene, technique, lighting != LIGHTING_AMBIENT);
    if (added) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &defaultSceneAmbient.r);
    LightsOff(technique);
}

void FIXED_FUNCTION_RENDERER::ClearStencil(const GLint rectangle[4]) {
    ApplyRenderState(STATE_STENCIL_CLEAR);
    glScissor(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    glClear(GL_STENCIL_BUFFER_BIT);
}

void FIXED_FUNCTION_RENDERER::BeginCount(const GLint rectangle[4]) {
    glScissor(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
}

// In two draws, each culling the faces the other counts (the second may draw what the first
// kept), or in one with two-sided stencil, whose wrapping operations count modulo 256, so that a
// decrement that comes before its increment does no harm. In two draws every increment comes
// first, so no decrement is lost at 0, and the counts stop at 0 and 255. The tori never count
// past 255; a model's volumes can (four copies of a 110,000-triangle engine lit pixels in their
// shadow, the increments lost at 255), so with a model the two draws wrap too where the driver
// can, and the CPU's volume of a model is counted in the draws that keep every polygon's count
// as two-sided stencil has it (shadow_volume.cpp). The caps are drawn for zFail alone: zPass
// counts in front of the surface, where the sides suffice; zFail behind it, where the volume
// must be closed.
void FIXED_FUNCTION_RENDERER::CountVolume(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object,
                                          int light, bool zFail) {
    CASTER& caster = *object.caster;
    caster.PrepareVolume(technique, object.objectSpaceLights[light], EyeInObject(scene, object));
    glPushMatrix();
    SetUpObjectView(scene, object);
    if (technique.twoSided) {
        ApplyRenderState(zFail ? STATE_ZFAIL_TWO_SIDED : STATE_ZPASS_TWO_SIDED);
        caster.DrawVolume(technique, zFail);
    } else {
        const bool wrap = scene.modelInPlace && hasExtStencilWrap;
        if (scene.modelInPlace && (technique.extrusion == EXTRUSION_CPU || technique.extrusion == EXTRUSION_HYBRID)) {
            caster.CountShadowVolumeOneSided(technique, zFail, wrap);
        } else {
            ApplyRenderState(zFail ? STATE_ZFAIL_UP : STATE_ZPASS_UP, 0, wrap);
            caster.DrawVolume(technique, zFail, VOLUME_DRAWN_FIRST_OF_TWO);
            ApplyRenderState(zFail ? STATE_ZFAIL_DOWN : STATE_ZPASS_DOWN, 0, wrap);
            caster.DrawVolume(technique, zFail, VOLUME_DRAWN_AGAIN);
        }
    }
    glPopMatrix();
}

void FIXED_FUNCTION_RENDERER::FinishCount(const TECHNIQUE& technique) { FinishVolumes(technique); }

void FIXED_FUNCTION_RENDERER::Darken(bool everywhere) {
    ApplyRenderState(everywhere ? STATE_DARKENED_EVERYWHERE : STATE_DARKENED);
    glColor3f(darkening, darkening, darkening);
    DrawFullScreenRectangle();
}

// Expects: the camera's view on the modelview, the last light's counts in the stencil buffer
// and the frame's depth. Leaves: the state of its rows of the render-state table; the stencil
// buffer changed by the volumes view, and by the counts view of a light other than the last.
void FIXED_FUNCTION_RENDERER::DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) {
    switch (technique.view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES: DrawVolumesView(scene, technique); break;
    case DEBUG_VIEW_SILHOUETTES: DrawSilhouettesView(scene); break;
    case DEBUG_VIEW_COUNTS: DrawCountsView(scene, technique); break;
    }
}

void FIXED_FUNCTION_RENDERER::DrawLightSpheres(const SCENE& scene) {
    ApplyRenderState(STATE_SCENE);
    if (!scene.lightSphereList) return;
    for (int light = 0; light < scene.lightCount; ++light) {
        const SCENE_LIGHT& shown = scene.lights[light];
        TRANSFORM at = ViewTransform(scene);
        at.Translate(shown.position.x, shown.position.y, shown.position.z);
        glPushMatrix();
        glLoadMatrixf(at.matrix.entries);
        glColor4fv(&shown.color.r);
        glCallList(scene.lightSphereList);
        glPopMatrix();
    }
}

// Each run's glyphs take the current colour; the colour is left white.
void FIXED_FUNCTION_RENDERER::DrawOverlay(const OVERLAY_LINES& lines) {
    ApplyRenderState(STATE_SCENE);  // the overlay changes only what it restores
    overlay.Begin();
    for (int n = 0; n < lines.count; ++n) {
        const OVERLAY_TEXT& run = lines.texts[n];
        glColor4fv(&run.color.r);
        overlay.PrintAt(run.x, run.y, "%s", run.text);
    }
    overlay.End();
    glColor4f(1, 1, 1, 1);
}

void FIXED_FUNCTION_RENDERER::EndFrame() { ApplyRenderState(STATE_SCENE); }

FIXED_FUNCTION_RENDERER fixedFunction;

}  // namespace

RENDERER& fixedFunctionRenderer = fixedFunction;
RENDERER* renderer = &fixedFunction;

void ClearBuffers() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void SetUpCameraView(const SCENE& scene) {
    scene.camera.SetUpView();
    glLoadMatrixf(ViewTransform(scene).matrix.entries);
}

void SetUpObjectView(const SCENE& scene, const SCENE_OBJECT& object) {
    glLoadMatrixf(PlacedOn(ViewTransform(scene), object).matrix.entries);
}
