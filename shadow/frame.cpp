// Stencil shadow volumes in three passes.
//
// A point is in shadow when a torus lies between it and the light. Each torus's shadow volume
// is the part of space it hides from the light: the torus's lit half (its near cap), the
// quads extruded from its silhouette edges away from the light to infinity (its sides), and
// the unlit half pushed to infinity (its far cap). A ray from the eye to a surface point
// crosses the volume's boundary an even number of times if the point lies outside it, and
// one more time into the volume than out of it if the point lies inside.
//
// 1. Ambient pass: the room and the tori, dimly lit, lay down the depth of every visible point.
// 2. Stencil pass: with colour and depth writes off, the volumes are drawn and their faces
//    counted per pixel against that depth:
//    - zPass counts the front faces in front of the surface up and the back faces down. That
//      is the number of volumes the eye-to-surface segment ends inside, provided the eye is in
//      none: the volume must not reach the near plane. The sides suffice; no caps are needed.
//    - zFail counts the faces behind the surface instead: back faces up, front faces down.
//      That is the same number, wherever the eye is, provided each volume is closed: the caps
//      are drawn, and the far cap lies at infinity, which the projection's infinite far plane
//      keeps from being clipped.
//    Counting takes two draws with opposite face culling, or one draw with two-sided stencil,
//    whose wrapping increments and decrements make the order of faces irrelevant.
// 3. Lit pass: the scene again at full light where the count is 0; elsewhere the ambient
//    colour stays.
//
// That is additive lighting: the light's contribution is added only where it arrives, and a
// shadowed surface shows the ambient light alone, the right picture. Modulative lighting, the
// other classic way and the cheaper one, draws the scene once at full light (laying down the
// depth as the ambient pass does), counts the volumes the same way, and then darkens, in one
// full-screen rectangle, every pixel whose count is not 0. It saves a pass over the scene, but
// what it darkens keeps a dimmed copy of the light it should not have: a torus in shadow keeps
// its specular highlight, a wall its brighter side towards the light, and the shadow reads as
// a grey tint laid over the lit scene rather than the absence of the light. The darkening is
// chosen so that a wall in shadow is about as dark as the ambient pass draws it.
//
// Several lights. Each light has its own shadows, so each has its own count: the ambient pass
// once, then for every light the stencil buffer cleared, every object's volume counted from
// that light (zPass or zFail chosen per object and per light, since the region between the
// light and the near rectangle is the light's own), and that light's contribution drawn where
// its count is 0. Light 1's pass is the lit pass above; every further light adds its diffuse
// and specular light alone, blended one to one over what is there, on the very depths the
// ambient pass laid down (depth test equal, no writes) and with no ambient term, which the
// ambient pass gave once. Light adds up, so the frame is the sum the lights make, each
// present exactly where it arrives: under a red and a blue light, the red light's shadow is
// blue, the blue one's red, and where they overlap only the ambient light is left. With one
// light this is the three passes above, pass for pass.
//
// A light's volumes are counted only inside the window's rectangle that holds them (a scissor):
// each lies in the cone from the light through its caster's bounding cube, which the cube's
// corners and those corners at infinity span. No volume face falls outside, so no count
// changes; the rectangle narrows the count where the cones run away from the eye, and a light
// whose cones all miss the view counts nothing. Since no count is written outside the
// rectangle, the stencil is cleared for the next light only over the rectangle bounding the
// last light's and its own. The lights have no range, so a cone reaches the
// horizon and the rectangle is often the whole view.
//
// Modulative lighting draws the scene once with every light (light 1's full light laying down
// the depth, each further light added over it), then per light counts its volumes and darkens
// where that count is not 0. A surface in two shadows is darkened twice, and a shadow takes
// the same share of every colour: the red light's shadow is not blue but a darker copy of
// the white, red and blue mixture, the blocked light's colour still in it. That is what
// modulative lighting cannot show and additive lighting exists for.
#include "shadow/frame.h"

#include "glservices/clock.h"
#include "glservices/extensions.h"
#include "glservices/gl_error.h"
#include "glservices/screenshot.h"
#include "platform/app_window.h"
#include "shadow/caster.h"
#include "shadow/debug_views.h"
#include "shadow/near_plane_volume.h"
#include "shadow/renderer.h"
#include "shadow/room.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Where the walls cover the picture, the ambient pass draws every pixel's colour: clearing it
// first would cost the rasterizer a store per pixel for nothing.
bool ColourNeedsClearing(const SCENE& scene) {
    VEC3 nearCorners[4];
    NearPlaneCorners(scene, nearCorners);
    const VEC3 eye = (scene.camera.viewMatrix.Inverted() * VEC4(0, 0, 0, 1)).ToVec3();
    return !RoomMeetsEveryRay(eye, nearCorners);
}

// Modulative lighting's first pass: light 1's full light laying down the depth, each further
// light added over it.
void DrawFullLightPass(const SCENE& scene, const TECHNIQUE& technique) {
    renderer->DrawScene(scene, technique, 0, LIGHTING_FULL);
    for (int light = 1; light < scene.lightCount; ++light)
        renderer->DrawScene(scene, technique, light, LIGHTING_ADDED_EVERYWHERE);
}

// Expects: the ambient pass's depth, and in held the window's rectangle where the stencil buffer
// may hold an earlier light's counts (empty after the frame's clear). Counting happens only
// inside the light's own rectangle, so the stencil is cleared only over the rectangle that
// bounds both, and not at all for a light whose volumes miss the view. Leaves: per pixel, the
// number of the light's shadow volumes the visible point lies in, and held updated. False when
// no volume was drawn, the stencil left as it was.
bool DrawStencilPass(const SCENE& scene, const TECHNIQUE& technique, int light, GLint held[4]) {
    GLint rectangle[4];
    if (!VolumesRectangle(scene, light, rectangle)) return false;
    if (held[2] > 0 && held[3] > 0) {
        const GLint x0 = std::min(held[0], rectangle[0]), y0 = std::min(held[1], rectangle[1]);
        const GLint x1 = std::max(held[0] + held[2], rectangle[0] + rectangle[2]);
        const GLint y1 = std::max(held[1] + held[3], rectangle[1] + rectangle[3]);
        const GLint both[4] = {x0, y0, x1 - x0, y1 - y0};
        renderer->ClearStencil(both);
    }
    std::copy(rectangle, rectangle + 4, held);
    return CountShadowVolumes(scene, technique, light);
}

// Light 1 where its count is 0; a later light added where its count is 0, or everywhere where
// it has no count.
void DrawLitPass(const SCENE& scene, const TECHNIQUE& technique, int light, bool counted) {
    const SCENE_LIGHTING lighting = light == 0 ? LIGHTING_LIT : counted ? LIGHTING_ADDED : LIGHTING_ADDED_EVERYWHERE;
    renderer->DrawScene(scene, technique, light, lighting);
}

// The model's volume in use: on a closed model the classic volume is exact, and only a tour's
// -robust technique draws the other.
const char* ModelVolumeLine(const CASTER& model, const TECHNIQUE& technique) {
    const bool robust = model.UsesRobustVolume(technique);
    if (model.closed)
        return robust ? "Robust shadow volume on a closed model" : "Classic shadow volume: the model is closed";
    return robust ? "Robust shadow volume: any mesh exact (R: classic)" : "Classic shadow volume: open edges leak (R: robust)";
}

// The lines of text, each in its colour and at its height.
void DrawOverlay(const SCENE& scene, const TECHNIQUE& technique) {
    const COLOR4 yellow(1, 1, 0, 1), white(1, 1, 1, 1), green(0, 1, 0, 1), red(1, 0, 0, 1), cyan(0, 1, 1, 1),
        orange(1, 0.6f, 0, 1);
    OVERLAY_LINES lines;
    lines.Add(0, 28, yellow, "FPS: %.2f", static_cast<double>(frameRateMeter.framesPerSecond));
    lines.Add(0, 48, white, "%s",
              technique.zPassEverywhere ? "\"zPass\" everywhere, even where it fails"
              : technique.zFail         ? "\"zFail\" algorithm with capped, infinite shadow volumes"
                                        : "\"zPass\" algorithm with non-capped volumes, where possible");
    static const char* const extrusionLines[] = {"Standard CPU shadow volume calculations",
                                                 "Extruding shadow volumes in a vertex program",
                                                 "Extruding shadow volumes in a geometry shader",
                                                 "Extruding the CPU's silhouette in a vertex program"};
    lines.Add(0, 68, green, "%s", extrusionLines[technique.extrusion]);
    if (technique.twoSided) lines.Add(0, 88, red, "Using EXT_stencil_two_side");
    if (technique.view != DEBUG_VIEW_OFF) AddDebugViewLine(scene, technique, 108, lines);
    const bool several = scene.lightCount > 1;
    if (technique.modulative)
        lines.Add(0, 128, cyan, "%s",
                  several ? "Modulative lighting: a shadow darkens every colour"
                          : "Modulative lighting: one lit pass, darkened in shadow");
    if (scene.modelInPlace && DrawnCaster(scene.objects[0]))
        lines.Add(0, 148, orange, "%s", ModelVolumeLine(*scene.objects[0].caster, technique));
    if (several) lines.Add(0, 168, white, "%d lights, each with its own stencil count (L: more)", scene.lightCount);
    if (scene.notice) lines.Add(0, appWindow.height - 8, white, "%s", scene.notice);
    renderer->DrawOverlay(lines);
}

// Runs one pass, between its observer's calls, when the set names it; in a GL capture it is a
// debug group of its name.
template <typename DRAW>
void RunPass(const FRAME_HOOKS& hooks, FRAME_PASSES passes, FRAME_PASS pass, DRAW draw) {
    if (!(passes & PassBit(pass))) return;
    if (hooks.observer) hooks.observer->BeforePass(pass);
    PushDebugGroup(framePassNames[pass]);
    draw();
    PopDebugGroup();
    if (hooks.observer) hooks.observer->AfterPass(pass);
}

}  // namespace

const char* const framePassNames[PASS_COUNT] = {"ambient", "full light", "stencil", "lit", "darkening",
                                                "debug view", "light sphere", "overlay"};

void OVERLAY_LINES::Add(int x, int y, const COLOR4& color, const char* format, ...) {
    if (count == most) return;
    OVERLAY_TEXT& run = texts[count++];
    run.x = x;
    run.y = y;
    run.color = color;
    va_list args;
    va_start(args, format);
    std::vsnprintf(run.text, sizeof run.text, format, args);
    va_end(args);
}

VEC3 EyeInObject(const SCENE& scene, const SCENE_OBJECT& object) {
    const MAT44 viewOfObject = PlacedOn(ViewTransform(scene), object).matrix;
    return (viewOfObject.Inverted() * VEC4(0, 0, 0, 1)).ToVec3();
}

FRAME_PASSES FramePasses(const TECHNIQUE& technique) {
    return (technique.modulative ? modulativePasses : additivePasses) |
           (technique.view != DEBUG_VIEW_OFF ? PassBit(PASS_DEBUG_VIEW) : 0) | PassBit(PASS_LIGHT_SPHERE) |
           PassBit(PASS_OVERLAY);
}

FRAME_PASSES UnshadowedPasses(const TECHNIQUE& technique) {
    return FramePasses(technique) & ~(PassBit(PASS_STENCIL) | PassBit(PASS_DARKENING) | PassBit(PASS_DEBUG_VIEW));
}

FRAME_PASSES ShadowedPasses(const TECHNIQUE& technique) {
    return FramePasses(technique) & ~(PassBit(PASS_STENCIL) | PassBit(PASS_LIT) | PassBit(PASS_DEBUG_VIEW));
}

void RenderFrame(const SCENE& scene, const TECHNIQUE& technique, const FRAME_HOOKS& given) {
    FRAME_HOOKS hooks = given;
    if (!hooks.passes) hooks.passes = FramePasses(technique);
    scene.camera.SetUpView();
    renderer->BeginFrame(scene, ColourNeedsClearing(scene));
    RunPass(hooks, hooks.passes, PASS_AMBIENT, [&] { renderer->DrawScene(scene, technique, 0, LIGHTING_AMBIENT); });
    RunPass(hooks, hooks.passes, PASS_FULL_LIGHT, [&] { DrawFullLightPass(scene, technique); });
    GLint held[4] = {0, 0, 0, 0};  // where the stencil may hold counts: nowhere after the clear
    for (int light = 0; light < scene.lightCount; ++light) {
        const FRAME_PASSES passes = light == hooks.light ? hooks.lightPasses : hooks.passes;
        const bool counting = passes & PassBit(PASS_STENCIL);
        bool counted = false;
        RunPass(hooks, passes, PASS_STENCIL, [&] { counted = DrawStencilPass(scene, technique, light, held); });
        // A light that counted nothing arrives everywhere: its lit pass tests no stencil, which
        // may still hold an earlier light's counts (light 1's lit pass finds the frame's clear).
        RunPass(hooks, passes, PASS_LIT, [&] { DrawLitPass(scene, technique, light, counted); });
        if (counted || !counting) RunPass(hooks, passes, PASS_DARKENING, [&] { renderer->Darken(!counting); });
    }
    RunPass(hooks, hooks.passes, PASS_DEBUG_VIEW, [&] { renderer->DrawDebugView(scene, technique); });
    RunPass(hooks, hooks.passes, PASS_LIGHT_SPHERE, [&] { renderer->DrawLightSpheres(scene); });
    frameRateMeter.Update();
    RunPass(hooks, hooks.passes, PASS_OVERLAY, [&] { DrawOverlay(scene, technique); });
    renderer->EndFrame();
}

// Each volume lies in the cone from the light through the cube about its caster's sphere, beyond the
// cube (its corners in place are the caster's, its corners at infinity go away from the light
// through them): the cube's corners, in place and at infinity (w = 0), span that cone, and where
// all of them lie in front of the eye, its picture is the hull of theirs. Where one does not
// (the cone reaches behind the eye, or the light is in the cube), the rectangle is the view.
bool VolumesRectangle(const SCENE& scene, int light, GLint rectangle[4]) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::copy(viewport, viewport + 4, rectangle);
    const MAT44 toClip = scene.projection * scene.camera.viewMatrix;
    const VEC3& from = scene.lights[light].position;
    float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
    for (const SCENE_OBJECT& object : scene.objects) {
        const CASTER* caster = DrawnCaster(object);
        if (!caster) continue;
        const float r = caster->boundingRadius * 1.01f + 0.01f;
        const VEC3& c = object.position;
        if (std::fabs(from.x - c.x) <= r && std::fabs(from.y - c.y) <= r && std::fabs(from.z - c.z) <= r) return true;
        for (int corner = 0; corner < 8; ++corner) {
            const VEC3 p(c.x + (corner & 1 ? r : -r), c.y + (corner & 2 ? r : -r), c.z + (corner & 4 ? r : -r));
            const VEC4 spanning[2] = {VEC4(p.x, p.y, p.z, 1), VEC4(p.x - from.x, p.y - from.y, p.z - from.z, 0)};
            for (const VEC4& point : spanning) {
                const VEC4 clip = toClip * point;
                if (clip.w <= 1e-6f) return true;
                const float ndc[2] = {clip.x / clip.w, clip.y / clip.w};
                for (int axis = 0; axis < 2; ++axis) {
                    low[axis] = std::min(low[axis], ndc[axis]);
                    high[axis] = std::max(high[axis], ndc[axis]);
                }
            }
        }
    }
    // In window pixels, a pixel wider on every side, within the view.
    GLint edges[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        const float origin = static_cast<float>(viewport[axis]), size = static_cast<float>(viewport[axis + 2]);
        const float from = std::max(-1.0f, std::min(1.0f, low[axis])), to = std::max(-1.0f, std::min(1.0f, high[axis]));
        edges[axis][0] = std::max(viewport[axis], static_cast<GLint>(std::floor(origin + (from + 1) / 2 * size)) - 1);
        edges[axis][1] = std::min(viewport[axis] + viewport[axis + 2],
                                  static_cast<GLint>(std::ceil(origin + (to + 1) / 2 * size)) + 1);
        if (low[axis] > 1 || high[axis] < -1 || edges[axis][1] <= edges[axis][0]) return false;
    }
    rectangle[0] = edges[0][0];
    rectangle[1] = edges[1][0];
    rectangle[2] = edges[0][1] - edges[0][0];
    rectangle[3] = edges[1][1] - edges[1][0];
    return true;
}

bool CountShadowVolumes(const SCENE& scene, const TECHNIQUE& technique, int light) {
    GLint rectangle[4];
    if (!VolumesRectangle(scene, light, rectangle)) return false;
    renderer->BeginCount(rectangle);
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(scene, nearPlaneVolume, light);
    bool counted = false;
    for (const SCENE_OBJECT& object : scene.objects) {
        if (!DrawnCaster(object)) continue;
        renderer->CountVolume(scene, technique, object, light, CountsWithZFail(technique, nearPlaneVolume, object));
        counted = true;
    }
    renderer->FinishCount(technique);
    return counted;
}

GLenum FinishFrame() {
    // One file per key-down message: the entry is set again only by the next one.
    if (appWindow.keys[VK_F1]) {
        WriteScreenshot();
        appWindow.keys[VK_F1] = false;
    }
    appWindow.SwapBuffers();
    const GLenum error = ReportGLError();
    if (appWindow.keys[VK_ESCAPE]) PostQuitMessage(0);
    return error;
}

void DrawFrame(const SCENE& scene, const TECHNIQUE& technique) {
    RenderFrame(scene, technique);
    FinishFrame();
}
