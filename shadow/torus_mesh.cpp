// The torus mesh.
//
// The torus is swept in two steps. A ring of points around the tube is laid out in the xy
// plane at the ring radius, each with the normal pointing away from the tube's centre line;
// that ring is then turned about the y axis, 24 steps of 15 degrees for the scene's torus. Each
// quad of the grid becomes two triangles, counter-clockwise seen from outside.
//
// The grid closes on itself: the last quad of a ring and the last ring join the first ones by
// the first vertices' numbers, not by copies computed at 360 degrees. The copies would differ
// from the first vertices by the rounding of 0 and 360 degrees, the edges along the two seams
// would then have no twin by number, and a seam edge with no twin counts as a silhouette edge
// wherever its triangle is lit: where both sides of a seam are lit the two quads extruded from
// it would have to cancel in the stencil count, and since each is split along its own diagonal
// and their far corners are rounded apart, a pixel inside a shadow could be counted out by one
// and lit. Welded so, the torus goes through the edge finder every caster goes through.
#include "shadow/torus_mesh.h"

MODEL_TRIANGLES TorusTriangles(float tubeRadius, float ringRadius, int segments) {
    const unsigned int n = static_cast<unsigned int>(segments);
    MODEL_TRIANGLES torus;
    torus.positions.resize(size_t(n) * n);
    torus.normals.resize(size_t(n) * n);
    for (unsigned int k = 0; k < n; ++k) {
        const double theta = k * 360.0 / segments;
        torus.positions[k] = VEC3(tubeRadius, 0, 0).RotatedAboutZ(theta) + VEC3(ringRadius, 0, 0);
        torus.normals[k] = VEC3(0, 0, 1).CrossProduct(VEC3(0, -1, 0).RotatedAboutZ(theta));
    }
    for (unsigned int j = 1; j < n; ++j) {
        const double phi = j * 360.0 / segments;
        for (unsigned int k = 0; k < n; ++k) {
            torus.positions[n * j + k] = torus.positions[k].RotatedAboutY(phi);
            torus.normals[n * j + k] = torus.normals[k].RotatedAboutY(phi);
        }
    }
    // Vertex k of ring j, both counted round.
    auto vertex = [n](unsigned int j, unsigned int k) { return n * (j % n) + k % n; };
    for (unsigned int j = 0; j < n; ++j)
        for (unsigned int k = 0; k < n; ++k) {
            const unsigned int quad[6] = {vertex(j, k),     vertex(j + 1, k), vertex(j, k + 1),
                                          vertex(j, k + 1), vertex(j + 1, k), vertex(j + 1, k + 1)};
            torus.indices.insert(torus.indices.end(), quad, quad + 6);
        }
    return torus;
}
