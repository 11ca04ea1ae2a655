// Arrays drawn by index that never change after start-up: the room, each caster's triangles and
// the meshes the GPU extrusions extrude, kept by the driver where it can.
#pragma once

#include "glservices/static_buffer.h"
#include "math/vectors.h"

#include <cstddef>
#include <vector>

// The vertex-array layout OpenGL reads: position, then normal, 24 bytes apart.
struct MESH_VERTEX {
    VEC3 position;
    VEC3 normal;  // unit length, out of the surface
};

static_assert(offsetof(MESH_VERTEX, position) == 0, "position at byte 0");
static_assert(offsetof(MESH_VERTEX, normal) == 12, "normal at byte 12");
static_assert(sizeof(MESH_VERTEX) == 24, "24-byte stride");

// Vertices and indices that never change after start-up, drawn from buffer objects where the
// driver has them: a caster's own triangles and the meshes the GPU extrusions extrude.
struct INDEXED_MESH {
    std::vector<MESH_VERTEX> vertices;
    std::vector<unsigned int> indices;
    STATIC_BUFFER vertexBuffer, indexBuffer;

    // Hands both arrays to the driver, named "<name> vertices" and "<name> indices" in a GL
    // capture; with the rendering context current, after they are made.
    void StoreInBuffers(const char* name);
    // Deletes what StoreInBuffers made.
    void ReleaseBuffers();
    // Points the vertex and normal arrays at the vertices.
    void PointAtVertices() const;
    // Draws count indices from index first, of triangles or with mode other primitives.
    void DrawIndices(unsigned int first, unsigned int count, GLenum mode = GL_TRIANGLES) const;
};
