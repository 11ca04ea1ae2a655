// The shadow-casting torus, as the triangles a caster is made from.
#pragma once

#include "shadow/caster_mesh.h"

// segments x segments vertices (576 for the scene's 24 segments around the tube and the ring),
// each with its normal out of the torus, and 2 segments^2 triangles counter-clockwise seen from
// outside; the torus centred on the origin, its axis of symmetry the y axis. Vertex
// segments j + k lies at tube angle 360 k / segments and ring angle 360 j / segments.
MODEL_TRIANGLES TorusTriangles(float tubeRadius, float ringRadius, int segments = 24);
