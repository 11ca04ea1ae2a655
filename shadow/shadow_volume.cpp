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
//
// One-sided stencil counts a polygon up or down by culling, two-sided stencil by the side the
// rasterizer finds it facing, and the two need not agree on a sliver narrower than the
// rasterizer's sub-pixel grid: a side quad seen almost edge-on, or one of a short edge. Where a
// draw has anything to clip, the software rasterizer culls its triangles once as given and again
// once it has rounded their corners to the grid; a sliver that the rounding turns over is culled
// by both of one-sided stencil's draws, and two-sided stencil counts it (read back: a wall's
// pixel one short, or 255 for -1). So the volume keeps the polygons that face the eye (by their
// planes, on the CPU) apart from the others, and one-sided stencil draws each polygon three
// times: one the CPU takes for a face counted up is counted up twice in draws that cull the
// faces counted down, and down once in a draw that culls nothing; one it takes for a face
// counted down, the other way round. Each then counts +1 or -1 by the side the rasterizer gives
// it, as two-sided stencil counts it, whether the draw was clipped or not and whatever the
// rounding did, wherever the CPU's side is the rasterizer's before it rounds. A model's volume
// pays the third draw, by the CPU path or the hybrid's, which draws the same indices; the tori
// keep the two.
#include "shadow/shadow_volume.h"

#include "glservices/extensions.h"
#include "shadow/caster.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/hybrid_path.h"
#include "shadow/render_state.h"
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

// In double: the sign is wanted for polygons seen almost edge-on.
bool CASTER::SideFacesEye(unsigned int a, unsigned int b, VEC3 light, VEC3 eye) const {
    const VEC3 &p = positions[a], &q = positions[b];
    const double ab[3] = {double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z};
    const double out[3] = {double(p.x) - light.x, double(p.y) - light.y, double(p.z) - light.z};
    const double seen[3] = {double(eye.x) - q.x, double(eye.y) - q.y, double(eye.z) - q.z};
    return (ab[1] * out[2] - ab[2] * out[1]) * seen[0] + (ab[2] * out[0] - ab[0] * out[2]) * seen[1] +
               (ab[0] * out[1] - ab[1] * out[0]) * seen[2] > 0;
}

bool CASTER::TriangleFacesEye(unsigned int c0, unsigned int c1, unsigned int c2, VEC3 eye) const {
    const VEC3 &p = positions[c0], &q = positions[c1], &r = positions[c2];
    const double u[3] = {double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
    const double v[3] = {double(r.x) - p.x, double(r.y) - p.y, double(r.z) - p.z};
    const double seen[3] = {double(eye.x) - p.x, double(eye.y) - p.y, double(eye.z) - p.z};
    return (u[1] * v[2] - u[2] * v[1]) * seen[0] + (u[2] * v[0] - u[0] * v[2]) * seen[1] +
               (u[0] * v[1] - u[1] * v[0]) * seen[2] > 0;
}

void CASTER::ComputeClassicVolume(VEC3 light, VEC3 eye) {
    WriteClassicVolume(light, eye);
    PushToInfinity(light);
}

void CASTER::WriteClassicVolume(VEC3 light, VEC3 eye) {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    for (unsigned int f = 0; f < numFaces; ++f) faceLit[f] = facePlanes[f].SideOfPoint(light) == SIDE_FRONT;
    const unsigned int far = static_cast<unsigned int>(positions.size());

    // An edge's twin is the other triangle of a closed edge; every other use of an edge has none.
    // Each side is run the way its lit triangle runs the edge. Counted, then written: those that
    // face the eye first.
    auto eachSide = [&](auto&& take) {
        for (const MODEL_EDGE& edge : edges) {
            const bool closed = IsClosedEdge(edge);
            for (unsigned int u = edge.firstUse; u < edge.firstUse + edge.uses; ++u) {
                const EDGE_USE& use = edgeUses[u];
                if (!faceLit[use.face]) continue;
                if (closed && faceLit[edgeUses[u == edge.firstUse ? u + 1 : edge.firstUse].face]) continue;
                if (use.direction > 0)
                    take(edge.a, edge.b);
                else
                    take(edge.b, edge.a);
            }
        }
    };
    unsigned int sides = 0, towards = 0;
    eachSide([&](unsigned int a, unsigned int b) {
        ++sides;
        towards += SideFacesEye(a, b, light, eye);
    });
    unsigned int* at[2] = {volumeIndices.data(), volumeIndices.data() + 4 * towards};
    eachSide([&](unsigned int a, unsigned int b) {
        unsigned int*& i = at[SideFacesEye(a, b, light, eye) ? 0 : 1];
        i = WriteSide(i, a, b, far);
    });
    volumeSideIndices = volumeSidesPushedFrom = 4 * sides;
    volumeSidesTowardsEye = 4 * towards;
    volumeSidesPushedBefore = 0;

    // The lit triangles in place and the unlit ones at infinity, each in its own order; none in
    // zPass. At infinity a cap faces away from every eye.
    unsigned int litTowards = 0;
    for (unsigned int f = 0; f < numFaces; ++f)
        litTowards += faceLit[f] && TriangleFacesEye(indices[3 * f], indices[3 * f + 1], indices[3 * f + 2], eye);
    unsigned int* caps = volumeIndices.data() + volumeSideIndices;
    unsigned int* cap[2] = {caps + 3 * (numFaces - litTowards), caps};
    for (unsigned int f = 0; f < numFaces; ++f) {
        const unsigned int* c = &indices[3 * f];
        unsigned int*& i = cap[faceLit[f] && TriangleFacesEye(c[0], c[1], c[2], eye) ? 0 : 1];
        for (int k = 0; k < 3; ++k) *i++ = c[k] + (faceLit[f] ? 0 : far);
    }
    volumeZPassCapIndices = volumeZPassCapsTowardsEye = 0;
    volumeCapsAwayEnd = 3 * (numFaces - litTowards);
    volumeCapIndices = 3 * numFaces;
}

void CASTER::DrawShadowVolume(bool drawCaps, VOLUME_FACES faces) const {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(VEC4), volumeVertices.data());
    DrawVolumeIndices(nullptr, drawCaps, faces);
    glPopClientAttrib();
}

void CASTER::DrawVolumeIndices(const STATIC_BUFFER* indexBuffer, bool drawCaps, VOLUME_FACES faces) const {
    auto draw = [&](GLenum mode, unsigned int first, unsigned int end) {
        const void* at = indexBuffer ? indexBuffer->At(first * sizeof(unsigned int)) : volumeIndices.data() + first;
        if (end > first) glDrawElements(mode, static_cast<GLsizei>(end - first), GL_UNSIGNED_INT, at);
    };
    const unsigned int capsFirst = volumeSideIndices, zPassEnd = capsFirst + volumeZPassCapIndices;
    const bool towards = faces != VOLUME_FACES_AWAY_FROM_EYE, away = faces != VOLUME_FACES_TOWARDS_EYE;
    glPushAttrib(GL_POLYGON_BIT);
    draw(GL_QUADS, towards ? volumeSidesPushedBefore : volumeSidesTowardsEye, away ? volumeSidesPushedFrom : volumeSidesTowardsEye);
    // The caps, and the robust volume's sides that stand on lit triangles seen from the front,
    // a few steps of the depth buffer back (robust_volume.cpp).
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 4);
    if (towards) draw(GL_QUADS, 0, volumeSidesPushedBefore);
    if (away) draw(GL_QUADS, volumeSidesPushedFrom, volumeSideIndices);
    const unsigned int awayFirst = capsFirst + volumeZPassCapsTowardsEye;
    const unsigned int awayEnd = drawCaps ? capsFirst + volumeCapsAwayEnd : zPassEnd;
    if (towards) draw(GL_TRIANGLES, capsFirst, awayFirst);
    if (away) draw(GL_TRIANGLES, awayFirst, awayEnd);
    if (towards && drawCaps) draw(GL_TRIANGLES, capsFirst + volumeCapsAwayEnd, capsFirst + volumeCapIndices);
    glPopAttrib();
}

unsigned int CASTER::VolumeIndices(bool drawCaps) const {
    return volumeSideIndices + (drawCaps ? volumeCapIndices : volumeZPassCapIndices);
}

void CASTER::CountShadowVolumeOneSided(const TECHNIQUE& technique, bool zFail, bool wrap) const {
    const VOLUME_FACES up = zFail ? VOLUME_FACES_AWAY_FROM_EYE : VOLUME_FACES_TOWARDS_EYE;
    const VOLUME_FACES down = zFail ? VOLUME_FACES_TOWARDS_EYE : VOLUME_FACES_AWAY_FROM_EYE;
    VOLUME_DRAW draw = VOLUME_DRAWN_FIRST_OF_TWO;  // the hybrid's indices sent once, by the first
    auto count = [&](RENDER_STATE_NAME row, VOLUME_FACES faces, int times) {
        ApplyRenderState(row, 0, wrap);
        for (; times > 0; --times, draw = VOLUME_DRAWN_AGAIN) DrawVolume(technique, zFail, draw, faces);
    };
    // The increments first, so that none of the decrements is lost at 0 where counts stop there.
    count(zFail ? STATE_ZFAIL_UP : STATE_ZPASS_UP, up, 2);
    count(zFail ? STATE_ZFAIL_UP_UNCULLED : STATE_ZPASS_UP_UNCULLED, down, 1);
    count(zFail ? STATE_ZFAIL_DOWN_UNCULLED : STATE_ZPASS_DOWN_UNCULLED, up, 1);
    count(zFail ? STATE_ZFAIL_DOWN : STATE_ZPASS_DOWN, down, 2);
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
            ComputeClassicVolume(light, eye);
    } else if (technique.extrusion == EXTRUSION_HYBRID) {
        if (robust)
            WriteRobustVolume(light, eye);
        else
            WriteClassicVolume(light, eye);
    }
}

void CASTER::DrawVolume(const TECHNIQUE& technique, bool drawCaps, VOLUME_DRAW draw, VOLUME_FACES faces) const {
    switch (technique.extrusion) {
    case EXTRUSION_VERTEX_PROGRAM: DrawVertexProgramVolume(shadowMesh, drawCaps); break;
    case EXTRUSION_GEOMETRY_SHADER: DrawGeometryShaderVolume(adjacencyMesh, drawCaps, draw); break;
    case EXTRUSION_CPU: DrawShadowVolume(drawCaps, faces); break;
    case EXTRUSION_HYBRID: DrawHybridVolume(*this, drawCaps, draw, faces); break;
    }
}

// glPopAttrib switches the vertex program off but leaves a GLSL program bound.
void FinishVolumes(const TECHNIQUE& technique) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM || technique.extrusion == EXTRUSION_HYBRID)
        glDisable(GL_VERTEX_PROGRAM_ARB);
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER) glext::glUseProgram(0);
}
