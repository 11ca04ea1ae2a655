// Shadow volumes found on the CPU and extruded by a vertex program: the CPU's volume drawn by
// index over each caster's corners stored twice (HYBRID_MESH, shadow/caster.h).
#pragma once

#include "math/vectors.h"
#include "shadow/caster.h"

#include <GL/gl.h>

// The program object; made at start-up where the driver offers GL_ARB_vertex_program.
extern GLuint hybridVolumeProgram;

// Binds the hybrid program with the light, in the mesh space of the caster drawn next.
void PrepareHybridVolume(VEC3 light);

// Draws the caster's last volume written (CASTER::WriteClassicVolume or WriteRobustVolume)
// through the program: the sides, and with drawCaps the caps, as the CPU path draws them. The
// indices go to the driver on every draw but the second of two in a row (or any after the first
// of several). faces: of the polygons, those that face as asked (CASTER::DrawShadowVolume).
void DrawHybridVolume(const CASTER& caster, bool drawCaps, VOLUME_DRAW draw, VOLUME_FACES faces = VOLUME_FACES_ALL);
