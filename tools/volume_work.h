// What the stencil pass sends in the benchmark's frame, counted from the volumes themselves.
#pragma once

#include "app/command_line.h"

struct VOLUME_WORK {
    long edges = 0;      // the casters' silhouette edges; of a model's CPU volume, its side quads
    long triangles = 0;  // the triangles of every volume draw
};

// The stencil passes' work in the technique's frame at the options' placement, every light's,
// each object counted with zFail or zPass as the frame chooses for that light, twice where the
// stencil is one-sided.
VOLUME_WORK CountVolumeWork(const COMMAND_LINE& options, const TECHNIQUE& technique);
