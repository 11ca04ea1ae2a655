// A caster read from a model file: a welded triangle soup, closed or not, with its edges
// counted by kind and the two shadow volumes it can cast from a point light.
#pragma once

#include "math/vectors.h"
#include "shadow/caster_mesh.h"

#include <vector>

// A model as the loader hands it over: positions welded (equal positions, one vertex) and
// three indices per triangle, counter-clockwise seen from the triangle's front.
struct MODEL_TRIANGLES {
    std::vector<VEC3> positions;
    std::vector<unsigned int> indices;
};

// The edges of a welded mesh, each pair of vertices that triangles share counted once.
struct EDGE_CENSUS {
    unsigned int closed = 0;     // exactly two triangles, running it in opposite directions
    unsigned int open = 0;       // one triangle
    unsigned int oneWay = 0;     // two triangles running it the same way
    unsigned int manyFaces = 0;  // three triangles or more
};

// The edges with their triangles, made by Build; a side quad is drawn per edge, never per
// triangle, so that quads along the same edge cancel in the count before they are drawn.
struct MODEL_EDGE {
    unsigned int a, b;            // vertex indices, a < b
    unsigned int firstUse, uses;  // this edge's entries in edgeUses
};
struct EDGE_USE {
    unsigned int face;
    int direction;  // +1 where the triangle runs a to b, -1 where it runs b to a
};

class MODEL_MESH {
public:
    // Takes the triangles, drops those with no area (their planes are all zero), finds every
    // edge's triangles and sizes the volume for the largest case. False when no triangle is left.
    bool Build(const MODEL_TRIANGLES& triangles);
    // Every edge once, by how many triangles use it and in which directions.
    EDGE_CENSUS CountEdges() const;
    bool IsClosed() const;  // every edge closed
    bool IsClosedEdge(const MODEL_EDGE& edge) const;  // two triangles, running it in opposite directions
    // The triangles as the GPU extrusions take them: each closed edge's two uses twinned, every
    // other edge's uses without a twin.
    CASTER_MESH Caster() const;

    // The volume whose stencil count at a point is 0 exactly where no triangle lies between the
    // point and the light (mesh space), on any mesh: the number of those triangles, with those
    // of closed parts counted half; see robust_volume.cpp. eye: the camera, in mesh space too.
    void ComputeRobustVolume(VEC3 light, VEC3 eye);
    // The silhouette volume for closed meshes, with every edge that has no twin taken as a
    // silhouette edge where its triangle is lit: what goes wrong on a mesh that is not closed.
    void ComputeClassicVolume(VEC3 light);
    // Draws the last volume computed, its caps with drawCaps (zFail); the robust volume's near
    // caps are drawn in both cases. Leaves every state as it found it.
    void DrawShadowVolume(bool drawCaps) const;
    // The triangles that DrawShadowVolume(drawCaps) sends: two a side quad, and the caps.
    unsigned int VolumeTriangles(bool drawCaps) const;
    // Draws the triangles lit flat, each with its plane's normal, as the scene draws a caster.
    void Draw() const;

    std::vector<VEC3> positions;
    std::vector<unsigned int> indices;  // three per triangle
    std::vector<PLANE_EQ> facePlanes;
    std::vector<MODEL_EDGE> edges;
    std::vector<EDGE_USE> edgeUses;
    std::vector<bool> faceLit;  // for the last light
    // Whether the triangle's part (the triangles it is joined to by edges) is closed and faces
    // out: such a part casts its classic volume inside the robust one.
    std::vector<bool> faceInClosedPart;
    std::vector<VEC3> drawVertices;  // per corner its position, then its triangle's normal
    // The volume's corners: every vertex in place (made by Build), then every vertex pushed to
    // infinity from the last light.
    std::vector<VEC4> volumeVertices;
    // Into them, with room for the largest volume, made by Build: the sides (4 indices per quad)
    // come first, then the triangles drawn in zPass, then those drawn only in zFail.
    std::vector<unsigned int> volumeIndices;
    unsigned int volumeSideIndices = 0;
    unsigned int volumeZPassCapIndices = 0;
    unsigned int volumeCapIndices = 0;

private:
    void FindClosedParts();           // faceInClosedPart, by Build
    void PushToInfinity(VEC3 light);  // the second half of volumeVertices
};

// Moves the triangles' bounding box to its centre at the origin and scales them about it so that
// the vertex farthest from the origin lies at radius: the size of the caster it stands in for.
void FitInSphere(MODEL_TRIANGLES& triangles, float radius);

// The model of the command line, once per torus shape, each fitted to its torus's bounding
// sphere; drawn in the tori's place when modelLoaded. modelClosed: every edge closed, when the
// classic volume is exact on it.
extern MODEL_MESH modelMeshes[2];
extern bool modelLoaded;
extern bool modelClosed;
