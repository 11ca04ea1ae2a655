// Shadow volumes built on the GPU by a geometry shader, from each caster's triangles with the
// triangles across their edges (ADJACENCY_MESH, shadow/caster.h).
#pragma once

#include "math/vectors.h"

#include <GL/gl.h>

struct ADJACENCY_MESH;

// The shadow-volume shaders and their uniforms' locations; made at start-up where the driver
// offers geometry shaders.
extern GLuint geometryShaderProgram;
extern GLint geometryShaderLight, geometryShaderDrawCaps;

// Binds the shaders with the light (in the caster's mesh space) and points the vertex array at
// the caster's adjacency mesh.
void PrepareGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, VEC3 light);

// Draws the adjacency mesh through the shaders: the sides, and with drawCaps the caps.
void DrawGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, bool drawCaps);
