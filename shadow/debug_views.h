// Debug views: what the stencil pass counts, drawn over the finished frame. The D key steps
// through them; with the view off none of this runs.
#pragma once

#include "math/vectors.h"
#include "shadow/scene.h"
#include "shadow/technique.h"

// The view after this one: off, volumes, silhouettes, counts, off.
DEBUG_VIEW NextDebugView(DEBUG_VIEW view);

// Draws the technique's view over the lit frame of the scene. Expects: the camera's view on the
// modelview, the stencil pass's counts in the stencil buffer, the frame's depth, and the planes
// the stencil pass chose zPass or zFail by. Leaves: the state of its rows of the render-state
// table; the stencil buffer changed by the volumes view only.
void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique, const PLANE_EQ nearPlaneVolume[6]);

// A rectangle over the whole viewport at depth 0.5, both matrices identity for the draw: the
// views' tints, and the modulative frame's darkening.
void DrawFullScreenRectangle();

// The overlay's line that names the view, with its baseline at y. Between overlay.Begin and
// overlay.End; sets its own colours.
void PrintDebugViewLine(DEBUG_VIEW view, int y);

// The views' colours: the volumes by how they were counted, the silhouette edges, and the
// counts 1, 2 and 3 or more.
extern const COLOR4 zPassVolumeColor;
extern const COLOR4 zFailVolumeColor;
extern const COLOR4 silhouetteColor;
extern const COLOR4 openEdgeColor;       // a model's edges of one triangle
extern const COLOR4 manyFacesEdgeColor;  // a model's edges of three triangles or more
extern const COLOR4 countColors[3];
