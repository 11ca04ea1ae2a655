// The shadow-casting torus: an indexed triangle list with one plane per triangle, the triangle
// across every edge, and per-light scratch flags for the silhouette and the shadow volume.
#pragma once

#include "glservices/static_buffer.h"
#include "shadow/caster_mesh.h"
#include "math/vectors.h"

#include <cstddef>

// The vertex-array layout OpenGL reads: position, then normal, 24 bytes apart.
struct MESH_VERTEX {
    VEC3 position;
    VEC3 normal;  // unit length, out of the torus
};

static_assert(offsetof(MESH_VERTEX, position) == 0, "position at byte 0");
static_assert(offsetof(MESH_VERTEX, normal) == 12, "normal at byte 12");
static_assert(sizeof(MESH_VERTEX) == 24, "24-byte stride");

// Edge e of triangle f runs from indices[3f+e] to indices[3f+(e+1)%3]; neighbours[3f+e] and
// silhouetteEdge[3f+e] belong to it. The arrays are made by Build, which first releases those
// of any earlier build, and are never released otherwise.
class TORUS_MESH {
public:
    // Builds (segments + 1)^2 vertices (625 for the scene's 24 segments around the tube and
    // the ring, the seams repeated), 2 segments^2 counter-clockwise triangles, their planes and
    // neighbours. False after an allocation failure, which is logged; the arrays allocated
    // before it stay, the later ones stay null.
    bool Build(float tubeRadius, float ringRadius, int segments = 24);
    // Hands the vertices and indices to buffer objects where the driver has them; with the
    // rendering context current, after Build.
    void StoreInBuffers();
    // Pairs up edges by vertex index; the seam edges, whose twins use other indices, keep -1.
    void FindNeighbours();
    // Pairs the edges FindNeighbours left open, along the seams, with their twins by position.
    void PairSeams();
    // True once Build has succeeded; a mesh that is not complete must not be drawn.
    bool IsComplete() const;
    // The edge of the neighbour across edge that names this edge's triangle back: the same edge
    // run the other way. -1 when there is none (a mesh that is not closed).
    int TwinOf(unsigned int edge) const;
    // The triangles and their twins as the GPU extrusions take them; after Build.
    CASTER_MESH Caster() const;

    // Marks the triangles that face the light (mesh space) and their edges on the silhouette,
    // and writes the shadow volume for that light into volumeVertices: one quad per silhouette
    // edge extruded to infinity, then the caps, the lit triangles in place and the unlit ones
    // at infinity.
    void ComputeSilhouette(VEC3 light);
    // Draws the volume of the last ComputeSilhouette, its sides and with drawCaps its caps, in a
    // draw each. Leaves every state as it found it.
    void DrawShadowVolume(bool drawCaps) const;

    unsigned int numIndices = 0;
    unsigned int* indices = nullptr;
    unsigned int numFaces = 0;
    unsigned int numVertices = 0;
    MESH_VERTEX* vertices = nullptr;
    PLANE_EQ* facePlanes = nullptr;
    bool* faceLit = nullptr;
    int* neighbours = nullptr;  // the triangle across each edge (-1 only before PairSeams)
    bool* silhouetteEdge = nullptr;
    // Room for the largest volume; the last one's sides (4 per silhouette edge) come first.
    VEC4* volumeVertices = nullptr;
    unsigned int volumeSideVertices = 0;
    // The vertices and indices where the driver keeps them (or in memory).
    STATIC_BUFFER vertexBuffer, indexBuffer;
};

// Points the vertex and normal arrays at MESH_VERTEX data kept in buffer.
void PointAtMeshVertices(const STATIC_BUFFER& buffer);
// Draws count indices, from index first, of a triangle list (or with mode another list of
// primitives) kept in buffer.
void DrawMeshTriangles(const STATIC_BUFFER& buffer, unsigned int first, unsigned int count, GLenum mode = GL_TRIANGLES);

// Test hook: when >= 0, the mesh allocations count it down and the one that finds it at 0
// fails as if memory were exhausted (0 fails the first allocation). -1, the default, never fails.
extern int torusAllocationsBeforeFailure;

extern TORUS_MESH torusMeshes[2];
extern int torusSegments;  // what InitDemo builds them with
extern float torusBoundingRadius[2];
