// A caster's triangles and their edges.
//
// Edges are found by sorting every triangle's three edges by their pair of vertex indices,
// smaller first: the uses of one edge then lie side by side, however many there are, in
// n log n time for the hundred thousand triangles of a large model. Welding by position has
// already made the triangles that meet at a point name the same vertex (the torus is made
// welded, its seams included).
#include "shadow/caster.h"

#include "glservices/log_file.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <tuple>

int casterBuildsBeforeFailure = -1;

void INDEXED_MESH::StoreInBuffers(const char* name) {
    vertexBuffer.Store(GL_ARRAY_BUFFER_ARB, vertices.data(), vertices.size() * sizeof(MESH_VERTEX));
    indexBuffer.Store(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.data(), indices.size() * sizeof(unsigned int));
    vertexBuffer.Label((std::string(name) + " vertices").c_str());
    indexBuffer.Label((std::string(name) + " indices").c_str());
}

void INDEXED_MESH::ReleaseBuffers() {
    vertexBuffer.Release();
    indexBuffer.Release();
}

void INDEXED_MESH::PointAtVertices() const {
    vertexBuffer.Bind();
    glVertexPointer(3, GL_FLOAT, sizeof(MESH_VERTEX), vertexBuffer.At(offsetof(MESH_VERTEX, position)));
    glNormalPointer(GL_FLOAT, sizeof(MESH_VERTEX), vertexBuffer.At(offsetof(MESH_VERTEX, normal)));
    UnbindStaticBuffers();
}

void INDEXED_MESH::DrawIndices(unsigned int first, unsigned int count, GLenum mode) const {
    indexBuffer.Bind();
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indexBuffer.At(first * sizeof(unsigned int)));
    UnbindStaticBuffers();
}

bool CASTER::Build(const MODEL_TRIANGLES& triangles, float radius) {
    *this = CASTER();
    // The arrays report exhausted memory by throwing: here that is a failure like any other.
    try {
        if (casterBuildsBeforeFailure < 0 || casterBuildsBeforeFailure-- != 0) return BuildFrom(triangles, radius);
    } catch (const std::bad_alloc&) {
    }
    *this = CASTER();
    memoryRanOut = true;
    errorLog.WriteError("Unable to allocate memory for a caster of %d triangles",
                        static_cast<int>(triangles.indices.size() / 3));
    return false;
}

bool CASTER::BuildFrom(const MODEL_TRIANGLES& triangles, float radius) {
    boundingRadius = radius;
    positions = triangles.positions;
    for (size_t i = 0; i + 2 < triangles.indices.size(); i += 3) {
        PLANE_EQ plane;
        const unsigned int* corner = &triangles.indices[i];
        plane.ThroughPoints(positions[corner[0]], positions[corner[1]], positions[corner[2]]);
        // A triangle with no area covers nothing and has no side to face the light from.
        if (plane.normal.x == 0 && plane.normal.y == 0 && plane.normal.z == 0) continue;
        indices.insert(indices.end(), corner, corner + 3);
        facePlanes.push_back(plane);
    }
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    FindEdges();
    FindClosedParts();
    MakeDrawnMesh(triangles.normals);
    faceLit.assign(numFaces, false);
    const size_t numVertices = positions.size();
    volumeVertices.assign(2 * numVertices, VEC4());
    for (size_t i = 0; i < numVertices; ++i) volumeVertices[i] = VEC4(positions[i].x, positions[i].y, positions[i].z, 1);
    // The largest of either volume: a quad for every use of every edge, and two caps per triangle.
    volumeIndices.assign(4 * edgeUses.size() + 6 * numFaces, 0);
    closed = IsClosed();
    return numFaces > 0;
}

void CASTER::FindEdges() {
    struct HALF_EDGE {
        unsigned int a, b, face;
        int direction;
    };
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    std::vector<HALF_EDGE> halfEdges;
    halfEdges.reserve(3 * numFaces);
    for (unsigned int f = 0; f < numFaces; ++f)
        for (unsigned int e = 0; e < 3; ++e) {
            const unsigned int from = indices[3 * f + e], to = indices[3 * f + (e + 1) % 3];
            halfEdges.push_back(from < to ? HALF_EDGE{from, to, f, 1} : HALF_EDGE{to, from, f, -1});
        }
    std::sort(halfEdges.begin(), halfEdges.end(), [](const HALF_EDGE& p, const HALF_EDGE& q) {
        return std::tie(p.a, p.b, p.face) < std::tie(q.a, q.b, q.face);
    });
    for (const HALF_EDGE& h : halfEdges) {
        if (edges.empty() || edges.back().a != h.a || edges.back().b != h.b)
            edges.push_back(MODEL_EDGE{h.a, h.b, static_cast<unsigned int>(edgeUses.size()), 0});
        edgeUses.push_back(EDGE_USE{h.face, h.direction});
        ++edges.back().uses;
    }
}

// Drawn smooth by the vertices' own normals (turned with their part), or flat: each corner with
// its face's normal.
void CASTER::MakeDrawnMesh(const std::vector<VEC3>& normals) {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    if (normals.size() == positions.size()) {
        std::vector<bool> turned(positions.size(), false);
        for (unsigned int f = 0; f < numFaces; ++f)
            for (unsigned int c = 0; c < 3 && faceTurned[f]; ++c) turned[indices[3 * f + c]] = true;
        for (size_t v = 0; v < positions.size(); ++v) {
            const VEC3& n = normals[v];
            drawn.vertices.push_back(MESH_VERTEX{positions[v], turned[v] ? VEC3(-n.x, -n.y, -n.z) : n});
        }
        drawn.indices = indices;
        return;
    }
    for (unsigned int i = 0; i < 3 * numFaces; ++i) {
        drawn.vertices.push_back(MESH_VERTEX{positions[indices[i]], facePlanes[i / 3].normal});
        drawn.indices.push_back(i);
    }
}

bool CASTER::IsClosedEdge(const MODEL_EDGE& edge) const {
    return edge.uses == 2 && edgeUses[edge.firstUse].direction != edgeUses[edge.firstUse + 1].direction;
}

// A part is what triangles joined by shared edges make. It is closed where every edge it has is
// closed, and it faces out where the volume it encloses, summed from its triangles' tetrahedra
// with the origin, is positive. A closed part that encloses a negative volume is inside out (every
// triangle wound the other way): left so, its classic volume would count -1 inside and its faces
// would be lit from within, so it is turned the right way out, each triangle's corners and plane
// and its edges' directions reversed.
void CASTER::FindClosedParts() {
    const unsigned int numFaces = static_cast<unsigned int>(facePlanes.size());
    std::vector<unsigned int> part(numFaces);
    for (unsigned int f = 0; f < numFaces; ++f) part[f] = f;
    auto root = [&](unsigned int f) {
        while (part[f] != f) f = part[f] = part[part[f]];
        return f;
    };
    for (const MODEL_EDGE& edge : edges)
        for (unsigned int u = edge.firstUse + 1; u < edge.firstUse + edge.uses; ++u)
            part[root(edgeUses[u].face)] = root(edgeUses[edge.firstUse].face);
    std::vector<bool> partOpen(numFaces, false);
    for (const MODEL_EDGE& edge : edges)
        if (!IsClosedEdge(edge)) partOpen[root(edgeUses[edge.firstUse].face)] = true;
    std::vector<double> partVolume(numFaces, 0.0);
    for (unsigned int f = 0; f < numFaces; ++f) {
        const VEC3 &a = positions[indices[3 * f]], &b = positions[indices[3 * f + 1]], &c = positions[indices[3 * f + 2]];
        partVolume[root(f)] += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
                               double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
                               double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    faceInClosedPart.assign(numFaces, false);
    faceTurned.assign(numFaces, false);
    std::vector<bool> partCounted(numFaces, false);
    partsTurned = 0;
    for (unsigned int f = 0; f < numFaces; ++f) {
        const unsigned int r = root(f);
        if (partOpen[r] || partVolume[r] == 0) continue;
        faceInClosedPart[f] = true;
        if (partVolume[r] > 0) continue;
        faceTurned[f] = true;
        partsTurned += !partCounted[r];
        partCounted[r] = true;
        std::swap(indices[3 * f + 1], indices[3 * f + 2]);
        PLANE_EQ& plane = facePlanes[f];
        plane.normal = VEC3(-plane.normal.x, -plane.normal.y, -plane.normal.z);
        plane.offset = -plane.offset;
    }
    for (EDGE_USE& use : edgeUses)
        if (faceTurned[use.face]) use.direction = -use.direction;
}

EDGE_CENSUS CASTER::CountEdges() const {
    EDGE_CENSUS census;
    for (const MODEL_EDGE& edge : edges) {
        if (edge.uses == 1)
            ++census.open;
        else if (edge.uses >= 3)
            ++census.manyFaces;
        else if (IsClosedEdge(edge))
            ++census.closed;
        else
            ++census.oneWay;
    }
    return census;
}

bool CASTER::IsClosed() const {
    const EDGE_CENSUS census = CountEdges();
    return census.open == 0 && census.oneWay == 0 && census.manyFaces == 0;
}

CASTER_MESH CASTER::Description() const {
    CASTER_MESH caster;
    caster.positions = positions;
    caster.indices = indices;
    for (const PLANE_EQ& plane : facePlanes) caster.faceNormals.push_back(plane.normal);
    caster.twins.assign(indices.size(), -1);
    for (const MODEL_EDGE& edge : edges) {
        if (!IsClosedEdge(edge)) continue;
        const EDGE_USE& p = edgeUses[edge.firstUse];
        const EDGE_USE& q = edgeUses[edge.firstUse + 1];
        // The use's triangle's edge between a and b: one of its three, the last if not the others.
        auto edgeOf = [&](unsigned int face) {
            unsigned int e = 0;
            for (; e < 2; ++e) {
                const unsigned int from = indices[3 * face + e], to = indices[3 * face + (e + 1) % 3];
                if ((from == edge.a && to == edge.b) || (from == edge.b && to == edge.a)) break;
            }
            return 3 * face + e;
        };
        const unsigned int k = edgeOf(p.face), twin = edgeOf(q.face);
        caster.twins[k] = static_cast<int>(twin);
        caster.twins[twin] = static_cast<int>(k);
    }
    return caster;
}

bool CASTER::BuildShadowMesh() { return shadowMesh.Build(Description()); }

bool CASTER::BuildAdjacencyMesh() { return adjacencyMesh.Build(Description()); }

void CASTER::BuildHybridMesh() { hybridMesh.Build(positions); }

void CASTER::StoreInBuffers(const char* name) {
    const std::string caster = name;
    drawn.StoreInBuffers(name);
    shadowMesh.mesh.StoreInBuffers((caster + " shadow mesh").c_str());
    adjacencyMesh.mesh.StoreInBuffers((caster + " adjacency mesh").c_str());
    if (hybridMesh.vertices.empty()) return;
    hybridMesh.vertexBuffer.Store(GL_ARRAY_BUFFER_ARB, hybridMesh.vertices.data(), hybridMesh.vertices.size() * sizeof(VEC4));
    hybridMesh.indexBuffer.Store(GL_ELEMENT_ARRAY_BUFFER_ARB, volumeIndices.data(), volumeIndices.size() * sizeof(unsigned int));
    hybridMesh.vertexBuffer.Label((caster + " hybrid mesh vertices").c_str());
    hybridMesh.indexBuffer.Label((caster + " hybrid mesh indices").c_str());
}

void CASTER::ReleaseBuffers() {
    drawn.ReleaseBuffers();
    shadowMesh.mesh.ReleaseBuffers();
    adjacencyMesh.mesh.ReleaseBuffers();
    hybridMesh.vertexBuffer.Release();
    hybridMesh.indexBuffer.Release();
}

void CASTER::Draw() const {
    drawn.PointAtVertices();
    drawn.DrawIndices(0, static_cast<unsigned int>(drawn.indices.size()));
}

void FitInSphere(MODEL_TRIANGLES& triangles, float radius) {
    if (triangles.positions.empty()) return;
    // In double: a model near the float's limits, 1e38 or 1e-30, has a box and distances that
    // float would overflow or lose, and once fitted it is finite in float whatever its size.
    auto at = [](const VEC3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; };
    double low[3], high[3];
    for (int k = 0; k < 3; ++k) low[k] = high[k] = at(triangles.positions[0], k);
    for (const VEC3& p : triangles.positions)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::fmin(low[k], at(p, k));
            high[k] = std::fmax(high[k], at(p, k));
        }
    const double centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    double farthest = 0;
    for (const VEC3& p : triangles.positions)
        farthest = std::fmax(farthest, std::hypot(p.x - centre[0], p.y - centre[1], p.z - centre[2]));
    if (farthest == 0) return;
    const double scale = radius / farthest;
    for (VEC3& p : triangles.positions)
        p = VEC3{static_cast<float>((p.x - centre[0]) * scale), static_cast<float>((p.y - centre[1]) * scale),
                 static_cast<float>((p.z - centre[2]) * scale)};
}
