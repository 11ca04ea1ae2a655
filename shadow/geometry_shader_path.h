// Shadow volumes built on the GPU by a geometry shader, from each caster's triangles with the
// triangles across their edges (ADJACENCY_MESH, shadow/caster.h).
#pragma once

#include "math/vectors.h"
#include "shadow/caster.h"

#include <GL/gl.h>

// The shadow-volume shaders and their uniforms' locations; made at start-up where the driver
// offers geometry shaders.
extern GLuint geometryShaderProgram;
extern GLint geometryShaderLight, geometryShaderDrawCaps;

// Whether the first of two draws of a volume in a row keeps what the shader emits, for the
// second to draw without running it again; set by SizeGeometryShaderCapture. Tests turn it off
// to draw every volume through the shader.
extern bool geometryShaderCaptureOn;

// Where the driver offers transform feedback (DetectTransformFeedback): the shaders' program,
// loaded, relinked to capture the positions it emits, and the program that draws them again
// ("captured volume VS.txt" and "captured volume GS.txt"). False, and the shader run for every
// draw, where any of it fails; geometryShaderProgram is 0 if the program no longer links at
// all. Then the uniforms' locations are to be read.
bool SetUpGeometryShaderCapture();
// The capture's buffer made for the largest volume of a closed caster of mostFaces triangles,
// for each set of casters the shader extrudes; false, and the shader run for every draw, where
// the capture was not set up or the buffer cannot be made.
bool SizeGeometryShaderCapture(unsigned int mostFaces);

// Binds the shaders with the light (in the caster's mesh space) and points the vertex array at
// the caster's adjacency mesh.
void PrepareGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, VEC3 light);

// Draws the adjacency mesh through the shaders: the sides, and with drawCaps the caps. With the
// capture on, the first of two draws in a row keeps the triangles emitted and the second draws
// those, the very clip positions, through shaders that pass them on.
void DrawGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, bool drawCaps, VOLUME_DRAW draw);
