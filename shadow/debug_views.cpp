// Debug views: seeing what is counted.
//
// A shadow is a number per pixel, and nothing in the finished frame shows where it came from.
// Three views, drawn over the lit frame before the light's sphere, show the parts of the
// count:
//
// - Volumes: each object's shadow volume as the stencil pass drew it, by the same call, so
//   that it is the CPU's volume (capped for zFail, sides only for zPass) or the mesh extruded by
//   the shadow-volume program. Its colour says how the object was counted this frame, so the
//   per-object choice between zPass and zFail shows as the camera comes near a volume. The
//   volume is translucent: each of its faces in front of the visible surface (both
//   orientations, depth-tested as the stencil pass tests them) tints the pixel a little more
//   towards the colour. The shadow-volume program writes positions only, so the colour cannot
//   come with the volume's vertices: the faces are counted into the stencil buffer instead,
//   the zPass objects' and then the zFail objects', and full-screen rectangles blend each
//   colour in once per face counted. That works alike on both paths; the stencil buffer is
//   free for it once the lit pass is done. With several lights each light's volumes are
//   counted and shaded in turn, tinted in that light's colour at full strength instead: the
//   colour then says whose shadow a volume is, which the method's colour would hide.
// - Silhouettes: each torus's silhouette edges for light 1, the edges where a triangle
//   facing the light meets one facing away, as lines over the frame. Hidden edges stay hidden:
//   the lines are depth-tested, drawn a hair nearer the eye than the surface they lie on.
// - Counts: the stencil pass's count as a colour ramp. Stencil-tested full-screen rectangles,
//   one per colour, blend the colour of a count over every pixel that holds it; a count of 0
//   leaves the pixel as the lit pass drew it. The counts are never read back to the CPU. Each
//   light has its own count, and the stencil buffer holds the last light's when the frame gets
//   here: another light's is counted again, as its stencil pass counted it.
//
// With the view off DrawFrame does not call in here, and the overlay prints no extra line.
#include "shadow/debug_views.h"

#include "glservices/overlay.h"
#include "platform/app_window.h"
#include "shadow/caster.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "shadow/render_state.h"
#include "shadow/shadow_volume.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

const COLOR4 zPassVolumeColor(1.0f, 1.0f, 0.0f, 0.25f);  // yellow
const COLOR4 zFailVolumeColor(1.0f, 0.0f, 1.0f, 0.25f);  // magenta
const COLOR4 silhouetteColor(1.0f, 1.0f, 1.0f, 1.0f);
const COLOR4 openEdgeColor(1.0f, 0.0f, 1.0f, 1.0f);
const COLOR4 manyFacesEdgeColor(0.6f, 0.2f, 1.0f, 1.0f);
const COLOR4 countColors[3] = {{0.0f, 0.8f, 1.0f, 0.5f}, {1.0f, 0.85f, 0.0f, 0.5f}, {1.0f, 0.15f, 0.3f, 0.5f}};

namespace {

const int volumeLayersShown = 4;  // more faces in front of a pixel tint it no further

// Expects and leaves what DrawDebugView does; uses the stencil buffer as scratch. The volumes
// of a light counted the same way share a colour, so they are counted and shaded together:
// two rounds, zPass's and zFail's, per light.
void DrawVolumesView(const SCENE& scene, const TECHNIQUE& technique) {
    for (int light = 0; light < scene.lightCount; ++light) {
        PLANE_EQ nearPlaneVolume[6];
        BuildNearPlaneVolume(scene, nearPlaneVolume, light);
        COLOR4 lightTint = FullStrength(scene.lights[light].color);
        lightTint.a = zPassVolumeColor.a;
        for (bool zFail : {false, true}) {
            bool counted[sceneObjectCount] = {};
            bool any = false;
            for (int n = 0; n < sceneObjectCount; ++n) {
                const SCENE_OBJECT& object = scene.objects[n];
                counted[n] = DrawnCaster(object) && CountsWithZFail(technique, nearPlaneVolume, object) == zFail;
                any = any || counted[n];
            }
            if (!any) continue;
            ApplyRenderState(STATE_VIEW_FACES);
            glClear(GL_STENCIL_BUFFER_BIT);
            for (int n = 0; n < sceneObjectCount; ++n) {
                if (!counted[n]) continue;
                const SCENE_OBJECT& object = scene.objects[n];
                object.caster->PrepareVolume(technique, object.objectSpaceLights[light], EyeInObject(object));
                glPushMatrix();
                ApplyPlacement(object);
                object.caster->DrawVolume(technique, zFail);
                glPopMatrix();
            }
            FinishVolumes(technique);
            // The colour blended in once per face counted.
            const COLOR4& tint = scene.lightCount > 1 ? lightTint : zFail ? zFailVolumeColor : zPassVolumeColor;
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
    glPushMatrix();
    glLoadIdentity();
    glScalef(0.998f, 0.998f, 0.998f);
    glMultMatrixf(scene.camera.viewMatrix.entries);
    for (const SCENE_OBJECT& object : scene.objects) {
        if (!DrawnCaster(object)) continue;
        glPushMatrix();
        ApplyPlacement(object);
        DrawCasterEdges(*object.caster, object.objectSpaceLights[0]);
        glPopMatrix();
    }
    glPopMatrix();
}

// The stencil holds the last light's counts, unless its volumes missed the view and it counted
// nothing; another light's are counted again.
void DrawCountsView(const SCENE& scene, const TECHNIQUE& technique) {
    const int light = CountsViewLight(scene, technique);
    GLint rectangle[4];
    if (light != scene.lightCount - 1 || !VolumesRectangle(scene, light, rectangle)) {
        glClear(GL_STENCIL_BUFFER_BIT);
        CountShadowVolumes(scene, technique, light);
    }
    for (int count = 1; count <= 3; ++count) {
        glColor4fv(&countColors[count - 1].r);
        ApplyRenderState(count < 3 ? STATE_VIEW_COUNT : STATE_VIEW_TINT, count);  // the last: 3 <= count
        DrawFullScreenRectangle();
    }
}

}  // namespace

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

DEBUG_VIEW NextDebugView(DEBUG_VIEW view) {
    switch (view) {
    case DEBUG_VIEW_OFF: return DEBUG_VIEW_VOLUMES;
    case DEBUG_VIEW_VOLUMES: return DEBUG_VIEW_SILHOUETTES;
    case DEBUG_VIEW_SILHOUETTES: return DEBUG_VIEW_COUNTS;
    case DEBUG_VIEW_COUNTS: break;
    }
    return DEBUG_VIEW_OFF;
}

int CountsViewLight(const SCENE& scene, const TECHNIQUE& technique) {
    return technique.countsLight >= 0 && technique.countsLight < scene.lightCount ? technique.countsLight : 0;
}

void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) {
    switch (technique.view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES: DrawVolumesView(scene, technique); break;
    case DEBUG_VIEW_SILHOUETTES: DrawSilhouettesView(scene); break;
    case DEBUG_VIEW_COUNTS: DrawCountsView(scene, technique); break;
    }
}

void PrintDebugViewLine(const SCENE& scene, const TECHNIQUE& technique, int y) {
    glColor4f(1, 1, 1, 1);
    const bool several = scene.lightCount > 1;
    switch (technique.view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES:
        overlay.PrintAt(0, y, "%s", several ? "Showing shadow volumes in their lights' colours" : "Showing shadow volumes");
        break;
    case DEBUG_VIEW_SILHOUETTES:
        overlay.PrintAt(0, y, "%s", several ? "Showing light 1's silhouette edges" : "Showing silhouette edges");
        break;
    case DEBUG_VIEW_COUNTS: {
        // The numbers in their own colours, each where the line's next character would stand.
        // The font is monospaced: every character moves the pen by the space's advance.
        const float advance = appWindow.font.glyphs[' ' - 32].advance;
        char label[80] = "Showing stencil counts: ";
        if (several)
            std::snprintf(label, sizeof label, "Showing light %d's stencil counts (Shift+1-%d): ",
                          CountsViewLight(scene, technique) + 1, scene.lightCount);
        const char* numbers[3] = {"1", "2", "3+"};
        overlay.PrintAt(0, y, "%s", label);
        size_t column = std::strlen(label);
        for (int i = 0; i < 3; ++i) {
            glColor4f(countColors[i].r, countColors[i].g, countColors[i].b, 1);
            overlay.PrintAt(static_cast<int>(advance * static_cast<float>(column)), y, "%s", numbers[i]);
            column += std::strlen(numbers[i]) + 1;
        }
        break;
    }
    }
}
