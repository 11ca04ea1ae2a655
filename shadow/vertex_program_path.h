// Shadow volumes extruded on the GPU, the mesh they are extruded from, and the lighting program
// that goes with them.
#pragma once

#include "shadow/caster_mesh.h"
#include "shadow/torus_mesh.h"

class SCENE_OBJECT;

// What the shadow-volume program extrudes for one caster: every triangle with three vertices of
// its own, each carrying the triangle's face normal, so that the program moves whole faces;
// and on every edge a quad of two triangles joining the two faces' copies of it, of no area
// until one face goes to infinity and the other stays, when it opens into a side of the volume.
class SHADOW_MESH {
public:
    // Made at start-up from the caster's triangles; made again, it replaces what it made. False,
    // logged, after an allocation failure or when an edge has no twin (the volume would not be
    // closed).
    bool Build(const CASTER_MESH& mesh);
    bool IsComplete() const { return vertices && indices; }
    // Hands the arrays to buffer objects where the driver has them; after Build.
    void StoreInBuffers();

    unsigned int numVertices = 0;
    MESH_VERTEX* vertices = nullptr;  // vertex 3f + c: corner c of triangle f, with f's normal
    unsigned int numIndices = 0;
    unsigned int* indices = nullptr;  // two triangles a quad, face by face; then the faces
    unsigned int numSideIndices = 0;  // the quads' indices, which open into the volume's sides
    STATIC_BUFFER vertexBuffer, indexBuffer;
};

// One per caster mesh, by MeshIndexOf, built by InitDemo from the torus or the closed model in
// its place, where the driver offers vertex programs.
extern SHADOW_MESH shadowMeshes[2];

// Binds the shadow-volume program with the object's light and points the arrays at the shadow
// mesh of its caster (shadowMeshes[meshIndex]); nothing where that was not built.
void PrepareVertexProgramVolume(const SCENE_OBJECT& object, int meshIndex);

// Draws the caster's shadow mesh through the shadow-volume program: with drawCaps the whole
// mesh, without it (zPass) the quads alone.
void DrawVertexProgramVolume(int meshIndex, bool drawCaps);

// Lights what follows with the lighting program, until the pass's glPopAttrib switches it off.
void UseLightingProgram();
