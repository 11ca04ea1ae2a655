// Welding a triangle soup: corners at equal positions become one vertex, so that triangles
// that meet along an edge name the same two vertices. Kept free of GL so that the model
// loader's own process can weld before it hands the triangles over.
#pragma once

#include "shadow/caster_mesh.h"

// Three corners per triangle in, counter-clockwise from the front; positions compared exactly
// (0 and -0 are one position).
MODEL_TRIANGLES WeldByPosition(const std::vector<VEC3>& corners);
