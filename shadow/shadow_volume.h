// The end of the volumes drawn in a pass, whichever extrusion drew them: each caster prepares
// and draws its own (shadow/caster.h).
#pragma once

#include "shadow/technique.h"

// After the last volume of a pass: the vertex program off, the GLSL program unbound.
void FinishVolumes(const TECHNIQUE& technique);
