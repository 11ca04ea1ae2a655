// Shadow volumes built on the GPU by a geometry shader, from each torus's triangles with the
// triangles across their edges.
#pragma once

#include "shadow/torus_mesh.h"

class SCENE_OBJECT;

// The torus's triangles as GL_TRIANGLES_ADJACENCY takes them: for each triangle its corners
// with, after each, the third corner of the triangle across the edge that corner starts. The
// corners are welded: the copies of a vertex along the seams are all named by the first of
// them, so that every invocation of the shader sees one corner with the same bits.
class ADJACENCY_MESH {
public:
    // Made once at start-up from a built torus. False, logged, after an allocation failure or
    // when an edge finds no twin in the torus's neighbour table.
    bool Build(const TORUS_MESH& mesh);
    bool IsComplete() const { return indices != nullptr; }
    // Hands the indices to a buffer object where the driver has them; after Build.
    void StoreInBuffers();

    unsigned int numIndices = 0;      // six a triangle
    unsigned int* indices = nullptr;  // into the torus's own vertices
    const TORUS_MESH* torus = nullptr;  // the torus it was built from
    STATIC_BUFFER indexBuffer;
};

// One per torus mesh, built by InitDemo where the driver offers geometry shaders.
extern ADJACENCY_MESH adjacencyMeshes[2];

// Binds the shadow-volume shaders with the object's light and points the vertex array at its
// torus's vertices.
void PrepareGeometryShaderVolume(const SCENE_OBJECT& object, const TORUS_MESH& mesh);

// Draws the torus's adjacency mesh through the shaders: the sides, and with drawCaps the caps.
void DrawGeometryShaderVolume(const TORUS_MESH& mesh, bool drawCaps);
