// Shadow volumes extruded on the GPU, and the lighting program that goes with them.
#pragma once

class SCENE_OBJECT;
class TORUS_MESH;

// Binds the shadow-volume program with the object's light and points the arrays at its mesh.
void PrepareVertexProgramVolume(const SCENE_OBJECT& object, const TORUS_MESH& mesh);

// Draws the whole mesh through the shadow-volume program: the same draw for zPass and zFail.
void DrawVertexProgramVolume(const TORUS_MESH& mesh);

// Lights what follows with the lighting program, until the pass's glPopAttrib switches it off.
void UseLightingProgram();
