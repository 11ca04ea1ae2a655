// Debug views: what the stencil pass counts, drawn over the finished frame by the renderer
// (RENDERER::DrawDebugView). The D key steps through them.
#pragma once

#include "math/vectors.h"
#include "shadow/renderer.h"
#include "shadow/scene.h"
#include "shadow/technique.h"

// The view after this one: off, volumes, silhouettes, counts, off.
DEBUG_VIEW NextDebugView(DEBUG_VIEW view);

// The light whose count the counts view shows (0 for light 1): the technique's choice, or light
// 1 where the chosen light is not lit.
int CountsViewLight(const SCENE& scene, const TECHNIQUE& technique);
// Whether the counts view must count that light again: the stencil holds the frame's last
// light's counts alone, and none where that light's volumes missed the view.
bool CountsViewCountsAgain(const SCENE& scene, int light);

// The overlay's line that names the technique's view, with its baseline at y: its runs added to
// the lines, each in its colour. With several lights, the counts view's line names the light.
void AddDebugViewLine(const SCENE& scene, const TECHNIQUE& technique, int y, OVERLAY_LINES& lines);

// The volumes view shades together the volumes of a light counted the same way: the drawn
// objects whose volumes from the light are counted by zFail (or by zPass) marked in counted;
// false where there are none.
bool VolumesCountedAlike(const SCENE& scene, const TECHNIQUE& technique, int light, bool zFail,
                         bool counted[sceneObjectCount]);
// Their colour, blended in once per face counted, as many layers deep as volumeLayersShown: with
// one light by how they were counted, with several in the light's colour.
COLOR4 VolumesViewTint(const SCENE& scene, int light, bool zFail);
const int volumeLayersShown = 4;  // more faces in front of a pixel tint it no further

// The views' colours: the volumes by how they were counted (with one light), the silhouette edges, and the
// counts 1, 2 and 3 or more.
extern const COLOR4 zPassVolumeColor;
extern const COLOR4 zFailVolumeColor;
extern const COLOR4 silhouetteColor;
extern const COLOR4 openEdgeColor;       // a model's edges of one triangle
extern const COLOR4 manyFacesEdgeColor;  // a model's edges of three triangles or more
extern const COLOR4 countColors[3];
