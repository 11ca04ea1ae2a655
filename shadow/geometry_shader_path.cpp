// Geometry-shader extrusion.
//
// The vertex-program path sends every face and a quad of no area on every edge, because a
// vertex program sees one vertex and cannot know where the silhouette is. A geometry shader
// sees a whole triangle, and with GL_TRIANGLES_ADJACENCY the three triangles across its edges
// as well: it can decide which faces are lit and emit only what the volume needs. Each caster is
// drawn once from an index list made at start-up, six indices a triangle (half the vertex
// program's input, and no degenerate quads), and the shader ("shadow volume GS.txt") emits,
// for a lit face, the side of every edge whose neighbour is unlit, the CPU path's quad B, A,
// A at infinity, B at infinity split along the same diagonal, and with zFail the face itself
// as near cap; for an unlit face, with zFail, the face at infinity as far cap (w = 0, kept by
// the projection's infinite far plane). The lit test is the CPU path's: the light more than
// 0.01 in front of the face's plane. No fragment shader: the stencil set-ups count the volume
// as they count the others.
//
// The adjacency list takes each edge's adjacent corner from its twin (CASTER_MESH: from the
// torus's neighbour table, or from a closed model's edges), the third corner of the triangle
// across it. Across the torus's seams the twin runs between other copies of the same two
// points, so the corners are welded first: each copy of a vertex is named by the
// lowest-numbered copy, found by following the twin edges (a model's are welded already). The
// positions are the caster's own floats, drawn from a vertex buffer of the mesh's own.
//
// One decision per face. Each invocation decides its own face and its three neighbours, so
// every face is decided four times, once as itself and once from each side of its edges. If
// two of those decisions differed, a side would be emitted twice or not at all and the volume
// would open, at lights within rounding of a face's plane. They are the same decision on the
// same bits: the welded corners reach every invocation from the same vertices, the plane is
// made from them in one canonical cyclic order (from the lowest-numbered corner on, the
// winding kept), and its arithmetic is `precise` where the driver offers it, so that the
// compiler cannot fuse it differently in different places. Made from each invocation's own
// first corner instead, the plane opened the volume at lights set on a face's 0.01.
//
// Depth. The zFail count tests the near cap against the depth the ambient pass wrote, and the
// cap lies exactly on that surface. Fixed function and the vertex program each give their own
// surface the same depth twice, but primitives that come out of a geometry stage are set up
// with other depths here, whatever form the position takes (ftransform() too, so `invariant`
// cannot help), and where the cap lands a hair nearer than the surface, the surface counts
// itself into its own volume: speckles of shadow all over the lit faces, 37,789 pixels of
// shadow in the light at the tour's forty verified placements. The near cap is therefore
// pushed back by 2^-18 of the depth range (z + 2^-17 w in clip space): far more than the
// difference in rounding, far less than any gap between the torus and another surface. The
// sides meet the surface along the light's terminator, where they decide the edge of the
// torus's shadow on itself, and there the same rounding now and then puts a side a hair on the
// wrong side of the surface it leaves: a pixel of light in the shadow at one placement of the
// tour's tests. They are pushed back too, but only by 2^-25 of the depth range, half a step of
// the depth buffer: pushed as far as the cap they let a pixel through at another placement,
// and every step further moves a few more pixels of the tori's own shadows off the CPU's. The
// far cap is at infinity and needs nothing. The corners' clip positions are computed once per
// vertex, in the vertex stage, so that neighbouring sides meet on the same bits. The tour's
// --verify proves the scheme exact at its placements.
//
// glPopAttrib does not restore the current GLSL program, so every pass that binds it unbinds
// it itself (FinishVolumes).
#include "shadow/geometry_shader_path.h"

#include "app/globals.h"
#include "glservices/log_file.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <new>
#include <vector>

bool ADJACENCY_MESH::Build(const CASTER_MESH& mesh) {
    delete[] vertices;
    delete[] indices;
    vertices = nullptr;
    indices = nullptr;
    const unsigned int edges = 3 * mesh.NumFaces();
    auto start = [&](unsigned int edge) { return mesh.indices[edge]; };
    auto end = [&](unsigned int edge) { return mesh.indices[edge - edge % 3 + (edge % 3 + 1) % 3]; };
    auto twin = [&](unsigned int edge) { return static_cast<unsigned int>(mesh.twins[edge]); };

    if (const unsigned int unpaired = mesh.UnpairedEdges()) {
        errorLog.WriteError("The adjacency mesh is not closed: %d edges have no twin", static_cast<int>(unpaired));
        return false;
    }

    // Each vertex welded to the lowest-numbered of its copies: an edge's ends are the same
    // points as its twin's ends the other way round.
    const unsigned int positions = static_cast<unsigned int>(mesh.positions.size());
    std::vector<unsigned int> welded(positions);
    for (unsigned int v = 0; v < positions; ++v) welded[v] = v;
    auto join = [&](unsigned int a, unsigned int b) {
        const unsigned int lower = welded[a] < welded[b] ? welded[a] : welded[b];
        const bool changed = welded[a] != lower || welded[b] != lower;
        welded[a] = welded[b] = lower;
        return changed;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (unsigned int k = 0; k < edges; ++k) {
            changed |= join(start(k), end(twin(k)));
            changed |= join(end(k), start(twin(k)));
        }
    }

    // The shaders read positions alone; the normals stay zero.
    numVertices = positions;
    vertices = new (std::nothrow) MESH_VERTEX[numVertices]();
    if (!vertices) {
        errorLog.WriteError("Unable to allocate memory for %d adjacency mesh vertices", static_cast<int>(numVertices));
        return false;
    }
    for (unsigned int v = 0; v < positions; ++v) vertices[v].position = mesh.positions[v];
    numIndices = 2 * edges;
    indices = new (std::nothrow) unsigned int[numIndices];
    if (!indices) {
        errorLog.WriteError("Unable to allocate memory for %d adjacency mesh indices", static_cast<int>(numIndices));
        return false;
    }
    // Corner e of the triangle, then the corner of the triangle across edge e that is not on it.
    for (unsigned int k = 0; k < edges; ++k) {
        const unsigned int across = twin(k);
        indices[2 * k] = welded[start(k)];
        indices[2 * k + 1] = welded[mesh.indices[across - across % 3 + (across % 3 + 2) % 3]];
    }
    return true;
}

void ADJACENCY_MESH::StoreInBuffers() {
    vertexBuffer.Store(GL_ARRAY_BUFFER_ARB, vertices, numVertices * sizeof(MESH_VERTEX));
    indexBuffer.Store(GL_ELEMENT_ARRAY_BUFFER_ARB, indices, numIndices * sizeof(unsigned int));
}

void PrepareGeometryShaderVolume(const SCENE_OBJECT& object, int meshIndex) {
    using namespace glext;
    const ADJACENCY_MESH& adjacencyMesh = adjacencyMeshes[meshIndex];
    if (!adjacencyMesh.IsComplete()) return;
    const VEC3& light = object.objectSpaceLight;
    glUseProgram(geometryShaderProgram);
    glUniform3f(geometryShaderLight, light.x, light.y, light.z);
    PointAtMeshVertices(adjacencyMesh.vertexBuffer);
}

void DrawGeometryShaderVolume(int meshIndex, bool drawCaps) {
    using namespace glext;
    const ADJACENCY_MESH& adjacencyMesh = adjacencyMeshes[meshIndex];
    if (!adjacencyMesh.IsComplete()) return;
    glUniform1i(geometryShaderDrawCaps, drawCaps);
    DrawMeshTriangles(adjacencyMesh.indexBuffer, 0, adjacencyMesh.numIndices, GL_TRIANGLES_ADJACENCY);
}
