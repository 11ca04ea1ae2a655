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
// With the view off the frame draws none of it, and the overlay prints no extra line.
#include "shadow/debug_views.h"

#include "platform/app_window.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"

#include <cstdio>
#include <cstring>

const COLOR4 zPassVolumeColor(1.0f, 1.0f, 0.0f, 0.25f);  // yellow
const COLOR4 zFailVolumeColor(1.0f, 0.0f, 1.0f, 0.25f);  // magenta
const COLOR4 silhouetteColor(1.0f, 1.0f, 1.0f, 1.0f);
const COLOR4 openEdgeColor(1.0f, 0.0f, 1.0f, 1.0f);
const COLOR4 manyFacesEdgeColor(0.6f, 0.2f, 1.0f, 1.0f);
const COLOR4 countColors[3] = {{0.0f, 0.8f, 1.0f, 0.5f}, {1.0f, 0.85f, 0.0f, 0.5f}, {1.0f, 0.15f, 0.3f, 0.5f}};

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

bool VolumesCountedAlike(const SCENE& scene, const TECHNIQUE& technique, int light, bool zFail,
                         bool counted[sceneObjectCount]) {
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(scene, nearPlaneVolume, light);
    bool any = false;
    for (int n = 0; n < sceneObjectCount; ++n) {
        const SCENE_OBJECT& object = scene.objects[n];
        counted[n] = DrawnCaster(object) && CountsWithZFail(technique, nearPlaneVolume, object) == zFail;
        any = any || counted[n];
    }
    return any;
}

COLOR4 VolumesViewTint(const SCENE& scene, int light, bool zFail) {
    if (scene.lightCount == 1) return zFail ? zFailVolumeColor : zPassVolumeColor;
    COLOR4 tint = FullStrength(scene.lights[light].color);
    tint.a = zPassVolumeColor.a;
    return tint;
}

bool CountsViewCountsAgain(const SCENE& scene, int light) {
    GLint rectangle[4];
    return light != scene.lightCount - 1 || !VolumesRectangle(scene, light, rectangle);
}

void AddDebugViewLine(const SCENE& scene, const TECHNIQUE& technique, int y, OVERLAY_LINES& lines) {
    const COLOR4 white(1, 1, 1, 1);
    const bool several = scene.lightCount > 1;
    switch (technique.view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES:
        lines.Add(0, y, white, "%s", several ? "Showing shadow volumes in their lights' colours" : "Showing shadow volumes");
        break;
    case DEBUG_VIEW_SILHOUETTES:
        lines.Add(0, y, white, "%s", several ? "Showing light 1's silhouette edges" : "Showing silhouette edges");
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
        lines.Add(0, y, white, "%s", label);
        size_t column = std::strlen(label);
        for (int i = 0; i < 3; ++i) {
            const COLOR4 opaque(countColors[i].r, countColors[i].g, countColors[i].b, 1);
            lines.Add(static_cast<int>(advance * static_cast<float>(column)), y, opaque, "%s", numbers[i]);
            column += std::strlen(numbers[i]) + 1;
        }
        break;
    }
    }
}
