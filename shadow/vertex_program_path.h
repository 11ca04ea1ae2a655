// Shadow volumes extruded on the GPU, the mesh they are extruded from, and the lighting program
// that goes with them.
#pragma once

#include "shadow/torus_mesh.h"

class SCENE_OBJECT;

// What the shadow-volume program extrudes for one torus: every triangle with three vertices of
// its own, each carrying the triangle's face normal, so that the program moves whole faces;
// and on every edge a quad of two triangles joining the two faces' copies of it, of no area
// until one face goes to infinity and the other stays, when it opens into a side of the volume.
class SHADOW_MESH {
public:
    // Made once at start-up from a built torus. False, logged, after an allocation failure or
    // when an edge finds no twin in the torus's neighbour table (the volume would not be closed).
    bool Build(const TORUS_MESH& mesh);
    bool IsComplete() const { return vertices && indices; }
    // Hands the arrays to buffer objects where the driver has them; after Build.
    void StoreInBuffers();

    unsigned int numVertices = 0;
    MESH_VERTEX* vertices = nullptr;  // vertex 3f + c: corner c of triangle f, with f's normal
    unsigned int numIndices = 0;
    unsigned int* indices = nullptr;  // two triangles a quad, face by face; then the faces
    unsigned int numSideIndices = 0;  // the quads' indices, which open into the volume's sides
    const TORUS_MESH* torus = nullptr;  // the torus it was built from
    STATIC_BUFFER vertexBuffer, indexBuffer;
};

// One per torus mesh, built by InitDemo where the driver offers vertex programs.
extern SHADOW_MESH shadowMeshes[2];

// Binds the shadow-volume program with the object's light and points the arrays at the shadow
// mesh of its torus.
void PrepareVertexProgramVolume(const SCENE_OBJECT& object, const TORUS_MESH& mesh);

// Draws the torus's shadow mesh through the shadow-volume program: with drawCaps the whole mesh,
// without it (zPass) the quads alone.
void DrawVertexProgramVolume(const TORUS_MESH& mesh, bool drawCaps);

// Lights what follows with the lighting program, until the pass's glPopAttrib switches it off.
void UseLightingProgram();
