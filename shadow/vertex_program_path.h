// Shadow volumes extruded on the GPU by the shadow-volume program from each caster's shadow
// mesh (SHADOW_MESH, shadow/caster.h), and the lighting program that goes with them.
#pragma once

#include "math/vectors.h"

#include <GL/gl.h>

struct SHADOW_MESH;

// The program objects; made at start-up where the driver offers GL_ARB_vertex_program.
extern GLuint shadowVolumeProgram;
extern GLuint lightingProgram;

// Binds the shadow-volume program with the light (in the caster's mesh space) and points the
// arrays at the caster's shadow mesh.
void PrepareVertexProgramVolume(const SHADOW_MESH& shadowMesh, VEC3 light);

// Draws the shadow mesh through the shadow-volume program: with drawCaps the whole mesh,
// without it (zPass) the quads alone.
void DrawVertexProgramVolume(const SHADOW_MESH& shadowMesh, bool drawCaps);

// Lights what follows with the lighting program, until the pass's glPopAttrib switches it off.
void UseLightingProgram();
