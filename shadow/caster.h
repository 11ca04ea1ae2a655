// What a scene object casts its shadow from: the torus, or a model read from a file in its
// place, closed or not. Both are made the same way from their triangles (caster_mesh.h): the
// planes, the edges with the triangles that use them, the CPU's two volumes, and the meshes the
// GPU extrusions extrude. Everything a caster holds it frees; built again, it replaces it.
#pragma once

#include "glservices/static_buffer.h"
#include "math/vectors.h"
#include "shadow/caster_mesh.h"
#include "shadow/indexed_mesh.h"
#include "shadow/technique.h"

#include <vector>

// What the shadow-volume program extrudes for one caster: every triangle with three vertices of
// its own, each carrying the triangle's face normal, so that the program moves whole faces;
// and on every edge a quad of two triangles joining the two faces' copies of it, of no area
// until one face goes to infinity and the other stays, when it opens into a side of the volume.
struct SHADOW_MESH {
    // From the caster's triangles. False, logged, when an edge has no twin (the volume would
    // not be closed).
    bool Build(const CASTER_MESH& mesh);
    INDEXED_MESH mesh;                // vertex 3f + c: corner c of triangle f; two triangles a quad, then the faces
    unsigned int numSideIndices = 0;  // the quads' indices, which open into the volume's sides
};

// A caster's triangles as GL_TRIANGLES_ADJACENCY takes them: for each triangle its corners
// with, after each, the third corner of the triangle across the edge that corner starts.
struct ADJACENCY_MESH {
    // From the caster's triangles. False, logged, when an edge has no twin.
    bool Build(const CASTER_MESH& mesh);
    INDEXED_MESH mesh;  // the caster's positions by its own numbers; six indices a triangle
};

// What the hybrid extrusion draws for one caster: every vertex in place (w = 1), then every
// vertex again with w = 0, for the hybrid program to send away from the light; and the CPU
// volume's indices, written into a buffer of the driver's each time the volume is drawn.
struct HYBRID_MESH {
    void Build(const std::vector<VEC3>& positions);
    std::vector<VEC4> vertices;  // vertex n, and n + positions.size() with w = 0
    STATIC_BUFFER vertexBuffer;
    STREAM_BUFFER indexBuffer;   // over the caster's volumeIndices, at their largest
};

// How a draw of a volume stands to the others: alone, the first of two draws of the same volume
// in a row (one-sided stencil's), or the second, which may draw what the first one kept.
enum VOLUME_DRAW { VOLUME_DRAWN_ONCE, VOLUME_DRAWN_FIRST_OF_TWO, VOLUME_DRAWN_AGAIN };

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

// Which of the CPU volume's polygons a draw sends: every one, or those that face the eye (seen
// counter-clockwise from it), or those that face away from it.
enum VOLUME_FACES { VOLUME_FACES_ALL, VOLUME_FACES_TOWARDS_EYE, VOLUME_FACES_AWAY_FROM_EYE };

class CASTER {
public:
    // Takes the triangles, drops those with no area (their planes are all zero), finds every
    // edge's triangles and sizes the volume for the largest case. boundingRadius: the sphere
    // about the mesh's origin that holds it. False when no triangle is left, or, logged, when
    // memory ran out; then the caster is empty and its objects are left out of the frame.
    bool Build(const MODEL_TRIANGLES& triangles, float boundingRadius);
    // Makes the meshes of the GPU extrusions asked for; false, logged, for one that cannot be
    // made, which is then not offered.
    bool BuildShadowMesh();
    bool BuildAdjacencyMesh();
    void BuildHybridMesh();
    // Hands the triangles drawn, and the GPU meshes made, to the driver, named after the caster
    // in a GL capture; after the builds.
    void StoreInBuffers(const char* name);
    // Deletes what StoreInBuffers made, before the caster is replaced; with the context current.
    void ReleaseBuffers();
    bool IsComplete() const { return !facePlanes.empty(); }

    // Every edge once, by how many triangles use it and in which directions.
    EDGE_CENSUS CountEdges() const;
    bool IsClosed() const;  // every edge closed
    bool IsClosedEdge(const MODEL_EDGE& edge) const;  // two triangles, running it in opposite directions
    // The triangles as the GPU extrusions take them: each closed edge's two uses twinned, every
    // other edge's uses without a twin.
    CASTER_MESH Description() const;

    // Draws the triangles with their normals (the torus smooth, a model flat), in the colour and
    // material set; the arrays enabled.
    void Draw() const;

    // The CPU's volumes, in mesh space. The silhouette volume, exact on a closed mesh, with every
    // edge that has no twin taken as a silhouette edge where its triangle is lit: what goes wrong
    // on a mesh that is not closed (shadow_volume.cpp).
    // eye: the camera in mesh space, by which the polygons are sorted for one-sided counting;
    // any point where only the volume's shape is wanted.
    void ComputeClassicVolume(VEC3 light, VEC3 eye = VEC3(0, 0, 0));
    // The volume whose stencil count at a point is 0 exactly where no triangle lies between the
    // point and the light, on any mesh: the number of those triangles, with those of closed
    // parts counted half (robust_volume.cpp). eye: the camera, in mesh space too.
    void ComputeRobustVolume(VEC3 light, VEC3 eye);
    // The same volumes' indices alone, into the corners' numbers, for the hybrid extrusion, whose
    // program moves the corners: volumeVertices are left as they were.
    void WriteClassicVolume(VEC3 light, VEC3 eye = VEC3(0, 0, 0));
    void WriteRobustVolume(VEC3 light, VEC3 eye);
    // Draws the last volume computed, or of it the polygons that face as asked, its caps with
    // drawCaps (zFail); the robust volume's near caps are drawn in both cases. Leaves every state
    // as it found it.
    void DrawShadowVolume(bool drawCaps, VOLUME_FACES faces = VOLUME_FACES_ALL) const;
    // The draws of DrawShadowVolume, from the vertex array set, with the indices from
    // volumeIndices, or from the index buffer given and bound.
    void DrawVolumeIndices(const STATIC_BUFFER* indexBuffer, bool drawCaps, VOLUME_FACES faces = VOLUME_FACES_ALL) const;
    // The indices DrawShadowVolume(drawCaps) draws, from the first.
    unsigned int VolumeIndices(bool drawCaps) const;
    // Counts the prepared volume, the CPU's or the hybrid's, into the stencil buffer without
    // two-sided stencil, each polygon by the side the rasterizer finds it facing, in three draws
    // of it (shadow_volume.cpp); wrap: the counts wrap at 256. Sets the counting rows itself.
    void CountShadowVolumeOneSided(const TECHNIQUE& technique, bool zFail, bool wrap) const;
    // The triangles that DrawShadowVolume(drawCaps) sends: two a side quad, and the caps.
    unsigned int VolumeTriangles(bool drawCaps) const;

    // Whether the technique's CPU volume here is the robust one: where it names it, or chooses
    // it and the caster is not closed.
    bool UsesRobustVolume(const TECHNIQUE& technique) const;
    // The volume for a light by the technique's extrusion, with the camera's view on the
    // modelview: the CPU's volume built (eye: the camera in mesh space, for the robust volume),
    // or the shadow-volume program or shaders bound with the light and the arrays pointed at
    // this caster's mesh (shadow_volume.cpp).
    void PrepareVolume(const TECHNIQUE& technique, VEC3 light, VEC3 eye);
    // The CPU's part of it, without a GL call: the CPU path's volume, or the hybrid extrusion's
    // indices alone; nothing for the vertex program and the geometry shader.
    void ComputeVolume(const TECHNIQUE& technique, VEC3 light, VEC3 eye);
    // Draws the prepared volume once, with the object's placement on the modelview. draw: where
    // it is one of two draws in a row, the second may repeat what the first kept.
    void DrawVolume(const TECHNIQUE& technique, bool drawCaps, VOLUME_DRAW draw = VOLUME_DRAWN_ONCE,
                    VOLUME_FACES faces = VOLUME_FACES_ALL) const;

    float boundingRadius = 0;
    bool closed = false;       // IsClosed, kept by Build
    bool memoryRanOut = false;  // why the last Build failed, where it was that
    std::vector<VEC3> positions;
    std::vector<unsigned int> indices;  // three per triangle
    std::vector<PLANE_EQ> facePlanes;
    std::vector<MODEL_EDGE> edges;
    std::vector<EDGE_USE> edgeUses;
    std::vector<bool> faceLit;  // for the last light
    // Whether the triangle's part (the triangles it is joined to by edges) is closed and faces
    // out: such a part casts its classic volume inside the robust one.
    std::vector<bool> faceInClosedPart;
    // The triangles of closed parts that were inside out, turned the right way out by Build, and
    // how many such parts there were.
    std::vector<bool> faceTurned;
    unsigned int partsTurned = 0;
    INDEXED_MESH drawn;  // per vertex its normal where the triangles had them, else per corner its face's
    // The volume's corners: every vertex in place (made by Build), then every vertex pushed to
    // infinity from the last light.
    std::vector<VEC4> volumeVertices;
    // Into them, with room for the largest volume, made by Build: the sides (4 indices per quad)
    // come first, those that face the eye before the others; then the caps: those drawn in zPass
    // (facing the eye, then not), then those drawn only in zFail (not facing the eye, then facing it).
    std::vector<unsigned int> volumeIndices;
    unsigned int volumeSideIndices = 0;
    unsigned int volumeSidesTowardsEye = 0;      // indices of the sides that face the eye
    // The sides drawn pushed back as the caps are: those before and from these (robust_volume.cpp).
    unsigned int volumeSidesPushedBefore = 0, volumeSidesPushedFrom = 0;
    unsigned int volumeZPassCapIndices = 0;
    unsigned int volumeZPassCapsTowardsEye = 0;  // of them, facing the eye
    unsigned int volumeCapIndices = 0;
    unsigned int volumeCapsAwayEnd = 0;          // where, among the caps, those only in zFail facing the eye begin
    SHADOW_MESH shadowMesh;        // made by BuildShadowMesh where vertex programs are offered
    ADJACENCY_MESH adjacencyMesh;  // made by BuildAdjacencyMesh where geometry shaders are offered
    HYBRID_MESH hybridMesh;        // made by BuildHybridMesh where the hybrid extrusion is offered

private:
    bool BuildFrom(const MODEL_TRIANGLES& triangles, float boundingRadius);
    void FindEdges();                 // edges and edgeUses, by Build
    void MakeDrawnMesh(const std::vector<VEC3>& normals);  // drawn, by Build
    void FindClosedParts();           // faceInClosedPart, and inside-out parts turned, by Build
    // Writes the side pushed away from the light from an edge run from a to b: b, a, a and b at
    // infinity, where vertex n's copy at infinity is n + far.
    static unsigned int* WriteSide(unsigned int* i, unsigned int a, unsigned int b, unsigned int far);
    // Whether that side, or the triangle of corners c0, c1, c2 in place, faces the eye.
    bool SideFacesEye(unsigned int a, unsigned int b, VEC3 light, VEC3 eye) const;
    bool TriangleFacesEye(unsigned int c0, unsigned int c1, unsigned int c2, VEC3 eye) const;
    void PushToInfinity(VEC3 light);  // the second half of volumeVertices
    // The robust volume's sides and caps, by the faces lit that ComputeRobustVolume has found.
    void WriteRobustSides(VEC3 light, VEC3 eye);
    void WriteRobustCaps(VEC3 eye);
};

// Moves the triangles' bounding box to its centre at the origin and scales them about it so that
// the vertex farthest from the origin lies at radius: the size of the caster it stands in for.
void FitInSphere(MODEL_TRIANGLES& triangles, float radius);

// Test hook: when >= 0, the caster builds count it down and the one that finds it at 0 fails as
// if memory were exhausted (0 fails the first build). -1, the default, never fails.
extern int casterBuildsBeforeFailure;
