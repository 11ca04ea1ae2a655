// Silhouettes and shadow volumes built on the CPU, and each caster's volume by whichever
// extrusion the technique names.
//
// A point light divides a closed mesh into the triangles that face it (the light lies in front
// of their planes) and those that do not. The silhouette is where the two meet: the edges
// between a lit triangle and an unlit one. Each silhouette edge is pushed out once, in the
// direction its lit triangle runs it. An edge with no twin (a mesh that is not closed) is taken
// as a silhouette edge wherever its triangle is lit, and the volume leaks there: see
// robust_volume.cpp for the volume that asks nothing of the mesh.
//
// Pushing every silhouette edge away from the light gives the sides of the shadow volume: a
// quad from the edge to the same edge projected to infinity, its far corners sent as the
// directions from the light through the edge's ends, homogeneous points with w = 0. Under a
// projection with its far plane at infinity they are never clipped, so the sides never end
// short of anything they should shadow.
//
// Sides alone are enough when the eye is outside every volume and counting is done where the
// volume passes in front of the scene (zPass). Counting where it passes behind (zFail) works
// with the eye anywhere, but the volume must then be closed: the lit triangles in place are the
// near cap, and the unlit triangles projected to infinity the far cap. Lit and unlit together
// cover the whole mesh, so with the sides the volume has no holes.
//
// Every polygon is counter-clockwise seen from outside the volume. A side runs B, A, A at
// infinity, B at infinity: against the edge's direction A to B in its lit triangle, which is
// how a surface continues across a shared edge. The near cap keeps the lit triangles' order;
// the far cap keeps the unlit triangles' order, which seen from the light faces away from it,
// the outside at the volume's far end.
//
// The volume is drawn by index into one array of corners: every vertex in place, stored once
// by Build, then every vertex at infinity, written once per light. The driver then transforms
// a corner once however many quads and caps name it. The hybrid extrusion draws the same
// indices over corners of its own that never change (hybrid_path.cpp).
#include "shadow/shadow_volume.h"

#include "glservices/extensions.h"
#include "shadow/caster.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/hybrid_path.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glext.h>

unsigned int* CASTER::WriteSide(unsigned int* i, unsigned int a, unsigned int b, unsigned int far) {
    *i++ = b;
    *i++ = a;
    *i++ = a + far;
    *i++ = b + far;
    return i;
}

void CASTER::PushToInfinity(VEC3 light) {
    const size_t far = positions.size();
    for (size_t n = 0; n < far; ++n) {
        const VEC3& p = positions[n];
        volumeVertices[far + n] = VEC4(p.x - light.x, p.y - light.y, p.z - light.z, 0);
    }
}

void CASTER::ComputeClassicVolume(VEC3 light) {
    WriteClassicVolume(light);
    PushToInfinity(light);
}

void CASTER::WriteClassicVolume(VEC3 light) {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    for (unsigned int f = 0; f < numFaces; ++f) faceLit[f] = facePlanes[f].SideOfPoint(light) == SIDE_FRONT;
    const unsigned int far = static_cast<unsigned int>(positions.size());

    // An edge's twin is the other triangle of a closed edge; every other use of an edge has none.
    unsigned int* i = volumeIndices.data();
    for (const MODEL_EDGE& edge : edges) {
        const bool closed = IsClosedEdge(edge);
        for (unsigned int u = edge.firstUse; u < edge.firstUse + edge.uses; ++u) {
            const EDGE_USE& use = edgeUses[u];
            if (!faceLit[use.face]) continue;
            if (closed && faceLit[edgeUses[u == edge.firstUse ? u + 1 : edge.firstUse].face]) continue;
            i = use.direction > 0 ? WriteSide(i, edge.a, edge.b, far) : WriteSide(i, edge.b, edge.a, far);
        }
    }
    volumeSideIndices = static_cast<unsigned int>(i - volumeIndices.data());

    // The lit triangles in place and the unlit ones at infinity, each in its own order.
    for (unsigned int k = 0; k < 3 * numFaces; ++k) *i++ = indices[k] + (faceLit[k / 3] ? 0 : far);
    volumeZPassCapIndices = 0;
    volumeCapIndices = 3 * numFaces;
}

void CASTER::DrawShadowVolume(bool drawCaps) const {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(VEC4), volumeVertices.data());
    DrawVolumeIndices(nullptr, drawCaps);
    glPopClientAttrib();
}

void CASTER::DrawVolumeIndices(const STATIC_BUFFER* indexBuffer, bool drawCaps) const {
    auto at = [&](unsigned int first) -> const void* {
        return indexBuffer ? indexBuffer->At(first * sizeof(unsigned int)) : volumeIndices.data() + first;
    };
    glDrawElements(GL_QUADS, static_cast<GLsizei>(volumeSideIndices), GL_UNSIGNED_INT, at(0));
    const unsigned int caps = drawCaps ? volumeCapIndices : volumeZPassCapIndices;
    glPushAttrib(GL_POLYGON_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 4);  // see the caps in zPass, above
    if (caps > 0) glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(caps), GL_UNSIGNED_INT, at(volumeSideIndices));
    glPopAttrib();
}

unsigned int CASTER::VolumeIndices(bool drawCaps) const {
    return volumeSideIndices + (drawCaps ? volumeCapIndices : volumeZPassCapIndices);
}

unsigned int CASTER::VolumeTriangles(bool drawCaps) const {
    return volumeSideIndices / 2 + (drawCaps ? volumeCapIndices : volumeZPassCapIndices) / 3;
}

bool CASTER::UsesRobustVolume(const TECHNIQUE& technique) const {
    return technique.volume == MODEL_VOLUME_ROBUST || (technique.volume == MODEL_VOLUME_CHOSEN && !closed);
}

// Two objects share a caster, so the CPU's volume is built anew for each. The vertex program
// and the geometry shader are offered only where every caster is closed, and then extrude a
// model as they do the torus; the hybrid extrusion takes the CPU's volume, whichever it is.
void CASTER::PrepareVolume(const TECHNIQUE& technique, VEC3 light, VEC3 eye) {
    ComputeVolume(technique, light, eye);
    switch (technique.extrusion) {
    case EXTRUSION_VERTEX_PROGRAM: PrepareVertexProgramVolume(shadowMesh, light); break;
    case EXTRUSION_GEOMETRY_SHADER: PrepareGeometryShaderVolume(adjacencyMesh, light); break;
    case EXTRUSION_CPU: break;
    case EXTRUSION_HYBRID: PrepareHybridVolume(light); break;
    }
}

void CASTER::ComputeVolume(const TECHNIQUE& technique, VEC3 light, VEC3 eye) {
    const bool robust = UsesRobustVolume(technique);
    if (technique.extrusion == EXTRUSION_CPU) {
        if (robust)
            ComputeRobustVolume(light, eye);
        else
            ComputeClassicVolume(light);
    } else if (technique.extrusion == EXTRUSION_HYBRID) {
        if (robust)
            WriteRobustVolume(light, eye);
        else
            WriteClassicVolume(light);
    }
}

void CASTER::DrawVolume(const TECHNIQUE& technique, bool drawCaps, VOLUME_DRAW draw) const {
    switch (technique.extrusion) {
    case EXTRUSION_VERTEX_PROGRAM: DrawVertexProgramVolume(shadowMesh, drawCaps); break;
    case EXTRUSION_GEOMETRY_SHADER: DrawGeometryShaderVolume(adjacencyMesh, drawCaps, draw); break;
    case EXTRUSION_CPU: DrawShadowVolume(drawCaps); break;
    case EXTRUSION_HYBRID: DrawHybridVolume(*this, drawCaps, draw); break;
    }
}

// glPopAttrib switches the vertex program off but leaves a GLSL program bound.
void FinishVolumes(const TECHNIQUE& technique) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM || technique.extrusion == EXTRUSION_HYBRID)
        glDisable(GL_VERTEX_PROGRAM_ARB);
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER) glext::glUseProgram(0);
}
