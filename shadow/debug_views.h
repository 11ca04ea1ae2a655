// Debug views: what the stencil pass counts, drawn over the finished frame. The D key steps
// through them; with the view off none of this runs.
#pragma once

#include "math/vectors.h"
#include "shadow/scene.h"
#include "shadow/technique.h"

// The view after this one: off, volumes, silhouettes, counts, off.
DEBUG_VIEW NextDebugView(DEBUG_VIEW view);

// Draws the technique's view over the lit frame of the scene. Expects: the camera's view on the
// modelview, the last light's stencil pass's counts in the stencil buffer and the frame's
// depth. Leaves: the state of its rows of the render-state table; the stencil buffer changed
// by the volumes view, and by the counts view of a light other than the last.
void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique);

// The light whose count the counts view shows (0 for light 1): the technique's choice, or light
// 1 where the chosen light is not lit.
int CountsViewLight(const SCENE& scene, const TECHNIQUE& technique);

// A rectangle over the whole viewport at depth 0.5, both matrices identity for the draw: the
// views' tints, and the modulative frame's darkening.
void DrawFullScreenRectangle();

// The overlay's line that names the technique's view, with its baseline at y; with several
// lights, the counts view's line names the light. Between overlay.Begin and overlay.End; sets its
// own colours.
void PrintDebugViewLine(const SCENE& scene, const TECHNIQUE& technique, int y);

// The views' colours: the volumes by how they were counted (with one light), the silhouette edges, and the
// counts 1, 2 and 3 or more.
extern const COLOR4 zPassVolumeColor;
extern const COLOR4 zFailVolumeColor;
extern const COLOR4 silhouetteColor;
extern const COLOR4 openEdgeColor;       // a model's edges of one triangle
extern const COLOR4 manyFacesEdgeColor;  // a model's edges of three triangles or more
extern const COLOR4 countColors[3];
