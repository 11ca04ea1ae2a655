// Shadow volumes built on the GPU by a geometry shader, from each caster's triangles with the
// triangles across their edges.
#pragma once

#include "shadow/caster_mesh.h"
#include "shadow/torus_mesh.h"

class SCENE_OBJECT;

// A caster's triangles as GL_TRIANGLES_ADJACENCY takes them: for each triangle its corners
// with, after each, the third corner of the triangle across the edge that corner starts. The
// corners are welded: the copies of a vertex along the torus's seams are all named by the
// first of them, so that every invocation of the shader sees one corner with the same bits.
class ADJACENCY_MESH {
public:
    // Made at start-up from the caster's triangles; made again, it replaces what it made. False,
    // logged, after an allocation failure or when an edge has no twin.
    bool Build(const CASTER_MESH& mesh);
    bool IsComplete() const { return vertices && indices; }
    // Hands the vertices and indices to buffer objects where the driver has them; after Build.
    void StoreInBuffers();

    unsigned int numVertices = 0;
    MESH_VERTEX* vertices = nullptr;  // the caster's positions, by its own numbers
    unsigned int numIndices = 0;      // six a triangle
    unsigned int* indices = nullptr;  // into vertices
    STATIC_BUFFER vertexBuffer, indexBuffer;
};

// One per caster mesh, by MeshIndexOf, built by InitDemo from the torus or the closed model in
// its place, where the driver offers geometry shaders.
extern ADJACENCY_MESH adjacencyMeshes[2];

// Binds the shadow-volume shaders with the object's light and points the vertex array at its
// caster's adjacency mesh (adjacencyMeshes[meshIndex]); nothing where that was not built.
void PrepareGeometryShaderVolume(const SCENE_OBJECT& object, int meshIndex);

// Draws the caster's adjacency mesh through the shaders: the sides, and with drawCaps the caps.
void DrawGeometryShaderVolume(int meshIndex, bool drawCaps);
