// The torus mesh and its edge connectivity.
//
// The torus is swept in two steps. A ring of 25 points around the tube is laid out in the xy
// plane at the ring radius, each with the normal pointing away from the tube's centre line;
// that ring is then turned about the y axis in 24 steps of 15 degrees. The first point of each
// ring and the whole first ring are repeated at 360 degrees, so the two seams carry distinct
// vertex indices at (nearly) equal positions. Each quad of the grid becomes two triangles,
// counter-clockwise seen from outside.
//
// Shadow volumes need, for every edge, the triangle on its other side. Edges are matched by
// vertex index with a plain pairwise scan over later triangles; it is quadratic but runs once
// per mesh at start-up. Matching by index leaves the seam edges open, since their twins use the
// repeated vertices, so those are then paired by position: the twin of a seam edge runs between
// the same two points, equal but for the rounding of 0 and 360 degrees, the other way. Left
// open, a seam edge would count as a silhouette edge wherever its triangle is lit, and where
// both sides of a seam are lit the two quads they extrude would have to cancel in the stencil
// count; they nearly coincide, but each is split into triangles along its own diagonal and
// their far corners are rounded apart, so that a pixel inside a shadow can be counted out by
// one and lit.
#include "shadow/torus_mesh.h"

#include "glservices/log_file.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <new>

int torusAllocationsBeforeFailure = -1;

namespace {

template <typename T>
T* AllocateZeroed(unsigned int count) {
    if (torusAllocationsBeforeFailure >= 0 && torusAllocationsBeforeFailure-- == 0) return nullptr;
    return new (std::nothrow) T[count]();
}

}  // namespace

bool TORUS_MESH::Build(float tubeRadius, float ringRadius, int segments) {
    delete[] vertices;
    delete[] indices;
    delete[] facePlanes;
    delete[] faceLit;
    delete[] neighbours;
    delete[] silhouetteEdge;
    delete[] volumeVertices;
    vertices = nullptr;
    indices = nullptr;
    facePlanes = nullptr;
    faceLit = nullptr;
    neighbours = nullptr;
    silhouetteEdge = nullptr;
    volumeVertices = nullptr;
    const int ringVertices = segments + 1;
    numVertices = ringVertices * ringVertices;
    numIndices = segments * segments * 2 * 3;
    numFaces = segments * segments * 2;

    vertices = AllocateZeroed<MESH_VERTEX>(numVertices);
    if (!vertices) {
        errorLog.WriteError("Unable to allocate memory for torus vertices");
        return false;
    }
    indices = AllocateZeroed<unsigned int>(numIndices);
    if (!indices) {
        errorLog.WriteError("Unable to allocate memory for torus indices");
        return false;
    }

    for (int k = 0; k < ringVertices; ++k) {
        double theta = k * 360.0 / segments;
        vertices[k].position = VEC3(tubeRadius, 0, 0).RotatedAboutZ(theta) + VEC3(ringRadius, 0, 0);
        vertices[k].normal = VEC3(0, 0, 1).CrossProduct(VEC3(0, -1, 0).RotatedAboutZ(theta));
    }
    for (int j = 1; j < ringVertices; ++j) {
        double phi = j * 360.0 / segments;
        for (int k = 0; k < ringVertices; ++k) {
            vertices[ringVertices * j + k].position = vertices[k].position.RotatedAboutY(phi);
            vertices[ringVertices * j + k].normal = vertices[k].normal.RotatedAboutY(phi);
        }
    }

    unsigned int* index = indices;
    for (int j = 0; j < segments; ++j)
        for (int k = 0; k < segments; ++k) {
            unsigned int v = ringVertices * j + k;
            *index++ = v;
            *index++ = v + ringVertices;
            *index++ = v + 1;
            *index++ = v + 1;
            *index++ = v + ringVertices;
            *index++ = v + ringVertices + 1;
        }

    facePlanes = AllocateZeroed<PLANE_EQ>(numFaces);
    if (!facePlanes) {
        errorLog.WriteError("Unable to allocate memory for %d planes", static_cast<int>(numFaces));
        return false;
    }
    for (unsigned int f = 0; f < numFaces; ++f)
        facePlanes[f].ThroughPoints(vertices[indices[3 * f]].position,
                                    vertices[indices[3 * f + 1]].position,
                                    vertices[indices[3 * f + 2]].position);

    faceLit = AllocateZeroed<bool>(numFaces);
    if (!faceLit) {
        errorLog.WriteError("Unable to allocate memory for %d booleans", static_cast<int>(numFaces));
        return false;
    }
    neighbours = AllocateZeroed<int>(3 * numFaces);
    if (!neighbours) {
        errorLog.WriteError("Unable to allocate memory for %d neighbour indices",
                             static_cast<int>(3 * numFaces));
        return false;
    }
    silhouetteEdge = AllocateZeroed<bool>(3 * numFaces);
    if (!silhouetteEdge) {
        errorLog.WriteError("Unable to allocate memory for %d booleans", static_cast<int>(3 * numFaces));
        return false;
    }

    // The volume's largest case: three sides on every face, and both caps.
    volumeVertices = AllocateZeroed<VEC4>(4 * 3 * numFaces + 3 * numFaces);
    if (!volumeVertices) {
        errorLog.WriteError("Unable to allocate memory for %d shadow volume vertices", static_cast<int>(15 * numFaces));
        return false;
    }

    FindNeighbours();
    PairSeams();
    return true;
}

void TORUS_MESH::StoreInBuffers() {
    vertexBuffer.Store(GL_ARRAY_BUFFER_ARB, vertices, numVertices * sizeof(MESH_VERTEX));
    indexBuffer.Store(GL_ELEMENT_ARRAY_BUFFER_ARB, indices, numIndices * sizeof(unsigned int));
}

void PointAtMeshVertices(const STATIC_BUFFER& buffer) {
    buffer.Bind();
    glVertexPointer(3, GL_FLOAT, sizeof(MESH_VERTEX), buffer.At(offsetof(MESH_VERTEX, position)));
    glNormalPointer(GL_FLOAT, sizeof(MESH_VERTEX), buffer.At(offsetof(MESH_VERTEX, normal)));
    UnbindStaticBuffers();
}

void DrawMeshTriangles(const STATIC_BUFFER& buffer, unsigned int first, unsigned int count, GLenum mode) {
    buffer.Bind();
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, buffer.At(first * sizeof(unsigned int)));
    UnbindStaticBuffers();
}

void TORUS_MESH::FindNeighbours() {
    for (unsigned int i = 0; i < 3 * numFaces; ++i) neighbours[i] = -1;

    for (unsigned int a = 0; a + 1 < numFaces; ++a)
        for (unsigned int j = 0; j < 3; ++j) {
            if (neighbours[3 * a + j] != -1) continue;
            unsigned int c = indices[3 * a + j], d = indices[3 * a + (j + 1) % 3];
            // No early exit: on a repeated edge the last match wins for (a, j), and every
            // matching edge points back to a.
            for (unsigned int b = a + 1; b < numFaces; ++b) {
                // The corners of b read once; edge e runs from corner e to corner e + 1.
                const unsigned int corner[4] = {indices[3 * b], indices[3 * b + 1], indices[3 * b + 2], indices[3 * b]};
                if (corner[0] != c && corner[1] != c && corner[2] != c) continue;  // no edge of b can match
                for (unsigned int e = 0; e < 3; ++e) {
                    unsigned int p = corner[e], q = corner[e + 1];
                    if ((p == c && q == d) || (p == d && q == c)) {
                        neighbours[3 * a + j] = static_cast<int>(b);
                        neighbours[3 * b + e] = static_cast<int>(a);
                    }
                }
            }
        }
}

void TORUS_MESH::PairSeams() {
    auto corner = [&](unsigned int edge, unsigned int step) {
        return vertices[indices[edge - edge % 3 + (edge % 3 + step) % 3]].position;
    };
    // Seam twins are within a millionth of each other; distinct vertices are 0.07 or more apart.
    auto same = [](const VEC3& a, const VEC3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    // Every open edge finds its twin among the other open edges: 96 against 3456.
    for (unsigned int k = 0; k < 3 * numFaces; ++k) {
        if (neighbours[k] != -1) continue;
        for (unsigned int other = 0; other < 3 * numFaces; ++other)
            if (neighbours[other] == -1 && same(corner(other, 0), corner(k, 1)) && same(corner(other, 1), corner(k, 0))) {
                neighbours[k] = static_cast<int>(other / 3);
                neighbours[other] = static_cast<int>(k / 3);
                break;
            }
    }
}

int TORUS_MESH::TwinOf(unsigned int edge) const {
    const int g = neighbours[edge];
    for (unsigned int e = 0; e < 3 && g >= 0; ++e)
        if (neighbours[3 * static_cast<unsigned int>(g) + e] == static_cast<int>(edge / 3))
            return static_cast<int>(3 * static_cast<unsigned int>(g) + e);
    return -1;
}

CASTER_MESH TORUS_MESH::Caster() const {
    CASTER_MESH caster;
    for (unsigned int v = 0; v < numVertices; ++v) caster.positions.push_back(vertices[v].position);
    caster.indices.assign(indices, indices + numIndices);
    for (unsigned int f = 0; f < numFaces; ++f) caster.faceNormals.push_back(facePlanes[f].normal);
    for (unsigned int k = 0; k < 3 * numFaces; ++k) caster.twins.push_back(TwinOf(k));
    return caster;
}

bool TORUS_MESH::IsComplete() const {
    return vertices && indices && facePlanes && faceLit && neighbours && silhouetteEdge && volumeVertices;
}
