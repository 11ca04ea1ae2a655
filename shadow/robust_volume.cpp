// Shadow volumes for a mesh that need not be closed.
//
// The silhouette volume of a closed mesh counts 1 behind the object because every ray into it
// leaves it again. On a mesh with holes, with triangles turned the wrong way or with three
// triangles on an edge, the silhouette is not a closed curve and the count goes wrong: shadows
// leak through the holes or appear where nothing casts them.
//
// The robust volume (after Aldridge and Woods, 2004) asks nothing of the mesh. Every triangle
// casts a closed volume of its own: itself as the near cap, its three edges pushed to
// infinity as the sides, itself again at infinity as the far cap. A triangle that faces away
// from the light is taken as if turned towards it (its corners in the other order), so that
// every volume is counted positive inside. The stencil count at a point is then the number of
// triangles between it and the light: 0 is lit, anything else in shadow.
//
// Drawing three sides per triangle would be wasteful, and where two triangles share an edge
// the two quads they push out coincide: if they run the edge in opposite directions they cancel.
// So each edge sums, over the triangles that use it, +1 where the (turned) triangle runs it from
// its lower to its higher vertex and -1 the other way, and its quad is drawn that many times in
// the direction of the sign. Counts wrap at 256 like any others.
//
// On a closed mesh the sum is 0 between two lit or two unlit triangles and 2 on the silhouette:
// the classic silhouette, drawn twice, with every triangle's two caps, for a count of 2 behind
// a convex object; on the software rasterizer that is twice the classic volume's cost, paid
// for nothing. So a part of the mesh (triangles joined by edges) that is closed, and faces out,
// casts its classic volume instead: its silhouette once, its lit triangles as the near cap and
// its unlit ones at infinity as the far cap, with no caps in zPass, where none can pass the
// depth test in front of a closed surface seen from outside. The count there is the robust
// count halved: every term of the sum stays positive inside and 0 outside, so the count is 0
// exactly where the robust count is, and the pixels are the same. Parts that are not closed
// keep the robust volume of their own.
//
// The lit test here is the plane's exact sign, not the 0.01 band of the classic volume: a
// triangle nearly edge-on to the light that is counted unlit would be turned the wrong way
// and count -1 where its thin volume lies.
//
// zPass needs the near caps too: a triangle seen from behind is culled, not drawn into depth,
// so the eye sees through it and its cap may lie in front of the visible surface. Where the
// triangle is seen from the front its cap lies on the surface drawn and can only fail the
// stencil pass's depth test, so zPass leaves those caps out: half the near caps, whichever way
// the eye looks. The test is the plane's 0.01 band, so that a triangle seen so nearly edge-on
// that the rasterizer might cull it keeps its cap. In zFail every near cap counts, and one on
// the surface drawn must fail the depth test, as the classic volume's caps do. But a turned
// triangle's cap has its corners in another order than the surface drawn, and the
// rasterizer's depths for it then differ in the last bits: where they come out nearer, the cap
// passes, the count there drops by one, and a face turned from the light, shadowed by the
// model's far side, shows lit (432 pixels of a sphere with a hole at one of the tour's
// placements, under modulative lighting). So the caps are pushed back by a few steps of the
// depth buffer: far more than the rounding, far less than the gap between a culled triangle
// and any surface seen through it.
//
// A side that stands on an edge of a lit triangle seen from the front lies behind that
// triangle wherever the two overlap in the picture, as its volume does; with the light almost
// in the triangle's plane it lies behind it by less than the rasterizer's depths for a quad
// reaching to infinity are good for. Left in place while the triangle's cap is pushed back, it
// came out in front of the surface beside a crease where the cap did not: the ray counted into
// the triangle's volume and not out of it (Suzanne, a pixel lit in a field of 2). So such a side
// is pushed back as the caps are. But an unlit triangle seen from the front on the same edge
// has the side in front of it, and there the push can hide the side behind it (Suzanne again,
// a pixel lit in a field of 1 beside a crease). The side is closest to the triangle whose plane
// passes nearest the light, so it is pushed only where that triangle, of those the eye sees
// from the front, is lit. No other side is pushed: a side meets other surfaces at the edges of
// their shadows, which a push would move.
//
// Every polygon is counter-clockwise seen from outside its volume, and the volume is drawn by
// index into the corners in place and at infinity, as in shadow_volume.cpp.
#include "shadow/caster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void CASTER::ComputeRobustVolume(VEC3 light, VEC3 eye) {
    WriteRobustVolume(light, eye);
    PushToInfinity(light);
}

void CASTER::WriteRobustVolume(VEC3 light, VEC3 eye) {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    for (unsigned int f = 0; f < numFaces; ++f) {
        const PLANE_EQ& plane = facePlanes[f];
        faceLit[f] = plane.normal.x * light.x + plane.normal.y * light.y + plane.normal.z * light.z + plane.offset > 0;
    }
    WriteRobustSides(light, eye);
    WriteRobustCaps(eye);
}

void CASTER::WriteRobustSides(VEC3 light, VEC3 eye) {
    const unsigned int far = static_cast<unsigned int>(positions.size());
    // Each edge's quads left uncancelled, positive run a to b (0 or 2 on a closed part: its
    // silhouette, once).
    auto eachSide = [&](auto&& take) {
        for (const MODEL_EDGE& edge : edges) {
            int uncancelled = 0;
            for (unsigned int u = edge.firstUse; u < edge.firstUse + edge.uses; ++u)
                uncancelled += faceLit[edgeUses[u].face] ? edgeUses[u].direction : -edgeUses[u].direction;
            if (faceInClosedPart[edgeUses[edge.firstUse].face]) uncancelled /= 2;
            if (uncancelled > 0) take(edge, edge.a, edge.b, static_cast<unsigned int>(uncancelled));
            if (uncancelled < 0) take(edge, edge.b, edge.a, static_cast<unsigned int>(-uncancelled));
        }
    };
    // Counted, then written in four runs: facing the eye and pushed back (see above), facing it,
    // facing away, facing away and pushed back.
    auto run = [&](const MODEL_EDGE& edge, unsigned int a, unsigned int b) {
        float lit = FLT_MAX, unlit = FLT_MAX;  // the light's least distance from the planes seen from the front
        for (unsigned int u = edge.firstUse; u < edge.firstUse + edge.uses; ++u) {
            const unsigned int f = edgeUses[u].face, *c = &indices[3 * f];
            if (!TriangleFacesEye(c[0], c[1], c[2], eye)) continue;
            const PLANE_EQ& plane = facePlanes[f];
            const float distance = std::fabs(plane.normal.x * light.x + plane.normal.y * light.y + plane.normal.z * light.z + plane.offset);
            float& nearest = faceLit[f] ? lit : unlit;
            nearest = std::min(nearest, distance);
        }
        const bool pushed = lit < unlit;
        return SideFacesEye(a, b, light, eye) ? (pushed ? 0 : 1) : (pushed ? 3 : 2);
    };
    unsigned int runs[4] = {};
    eachSide([&](const MODEL_EDGE& edge, unsigned int a, unsigned int b, unsigned int times) { runs[run(edge, a, b)] += times; });
    unsigned int* at[4] = {volumeIndices.data()};
    for (int r = 1; r < 4; ++r) at[r] = at[r - 1] + 4 * runs[r - 1];
    eachSide([&](const MODEL_EDGE& edge, unsigned int a, unsigned int b, unsigned int times) {
        unsigned int*& i = at[run(edge, a, b)];
        for (; times > 0; --times) i = WriteSide(i, a, b, far);
    });
    volumeSidesPushedBefore = 4 * runs[0];
    volumeSidesTowardsEye = 4 * (runs[0] + runs[1]);
    volumeSidesPushedFrom = volumeSidesTowardsEye + 4 * runs[2];
    volumeSideIndices = volumeSidesPushedFrom + 4 * runs[3];
}

void CASTER::WriteRobustCaps(VEC3 eye) {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    const unsigned int far = static_cast<unsigned int>(positions.size());
    // Every cap, by triangle: its corners turned or not, in place or at infinity (offset far),
    // and whether zPass draws it. The open parts' near caps face the light, their far caps (the
    // same corners at infinity in the other order) away from it; zPass needs only the near caps
    // of triangles seen from behind (see above). A closed part has the classic caps, for zFail
    // alone. Counted, then written in four runs: zPass's facing the eye, then not; zFail's alone
    // not facing it, then facing it. At infinity a cap faces away from every eye.
    auto eachCap = [&](auto&& take) {
        for (unsigned int f = 0; f < numFaces; ++f) {
            if (faceInClosedPart[f]) {
                take(f, false, faceLit[f] ? 0 : far, false);
                continue;
            }
            take(f, !faceLit[f], 0, facePlanes[f].SideOfPoint(eye) != SIDE_FRONT);
            take(f, faceLit[f], far, false);
        }
    };
    auto capRun = [&](unsigned int f, bool turned, unsigned int offset, bool zPass) {
        const unsigned int* c = &indices[3 * f];
        const bool facing = offset == 0 && TriangleFacesEye(c[0], c[turned ? 2 : 1], c[turned ? 1 : 2], eye);
        return zPass ? (facing ? 0 : 1) : (facing ? 3 : 2);
    };
    unsigned int capRuns[4] = {};
    eachCap([&](unsigned int f, bool turned, unsigned int offset, bool zPass) { ++capRuns[capRun(f, turned, offset, zPass)]; });
    unsigned int* cap[4];
    cap[0] = volumeIndices.data() + volumeSideIndices;
    for (int r = 1; r < 4; ++r) cap[r] = cap[r - 1] + 3 * capRuns[r - 1];
    eachCap([&](unsigned int f, bool turned, unsigned int offset, bool zPass) {
        unsigned int*& i = cap[capRun(f, turned, offset, zPass)];
        *i++ = indices[3 * f] + offset;
        *i++ = indices[3 * f + (turned ? 2 : 1)] + offset;
        *i++ = indices[3 * f + (turned ? 1 : 2)] + offset;
    });
    volumeZPassCapsTowardsEye = 3 * capRuns[0];
    volumeZPassCapIndices = 3 * (capRuns[0] + capRuns[1]);
    volumeCapsAwayEnd = volumeZPassCapIndices + 3 * capRuns[2];
    volumeCapIndices = volumeCapsAwayEnd + 3 * capRuns[3];
}
