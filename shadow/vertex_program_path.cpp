// Vertex-program extrusion.
//
// The CPU path finds the silhouette and builds the volume's quads every frame. Here the CPU
// builds nothing per frame: a shadow mesh made once per caster is drawn through the
// shadow-volume program, which sees one vertex at a time and either keeps it where the camera
// puts it or sends it to infinity away from the light (as a point with w = 0), by the side of
// the light its normal faces.
//
// Drawing the torus's own smooth mesh that way does not give a closed volume: its vertex
// normals are averages, so the triangles along the light's terminator have some vertices
// kept and some sent away, and such a triangle folds over itself; points inside the true
// shadow then count zero, and light shows through in pinholes and streaks. So the program
// decides per face instead. In the shadow mesh every triangle has three vertices of its own
// carrying its face normal: a face stays whole (the lit faces, the near cap) or goes whole
// (the unlit ones, the far cap). Every edge has a quad of two triangles joining the two faces'
// copies of it. While both faces stay or both go, the quad has no area and draws nothing;
// where one stays and the other goes, the edge is on the silhouette and the quad opens into
// the side extruded from it: the side quad of the CPU path, B, A, A at infinity, B at
// infinity, with A to B the edge as the lit face runs it. Caps and sides together are closed,
// counter-clockwise seen from outside, and the volume is the CPU path's volume. The quads come
// first in the mesh and the faces after them, so that zPass, which counts without caps, draws
// the quads alone: two triangles in three of the whole mesh.
//
// The engines' GPU extrusion goes further and sends only the silhouette's quads; but to know
// them the CPU must find the silhouette every frame, the work this path exists to take off it
// (the hybrid extrusion, hybrid_path.cpp, is that way). Here the quads that do not open draw
// nothing and cost only their vertices.
//
// The mesh is built from the caster's triangles and their edges' twins (CASTER_MESH), the
// torus's or a closed model's, as one edge finder pairs them. The lighting program keeps the caster's own mesh: the torus smooth, the model flat. Either way
// the shadow mesh's corners are the very floats the caster is drawn with.
//
// The lighting program replaces fixed-function lighting in the ambient and lit passes, so that
// a kept vertex lands at exactly the same depth in all three passes: the zFail count compares
// the volume's near side with the depth the ambient pass wrote.
#include "shadow/vertex_program_path.h"

#include "glservices/extensions.h"
#include "glservices/log_file.h"
#include "shadow/caster.h"

#include <GL/gl.h>
#include <GL/glext.h>

GLuint shadowVolumeProgram = 0;
GLuint lightingProgram = 0;

bool SHADOW_MESH::Build(const CASTER_MESH& caster) {
    *this = SHADOW_MESH();
    const unsigned int numFaces = caster.NumFaces(), edges = 3 * numFaces;
    if (const unsigned int unpaired = caster.UnpairedEdges()) {
        errorLog.WriteError("The shadow mesh is not closed: %d edges have no twin", static_cast<int>(unpaired));
        return false;
    }
    // A quad per pair of twins, counted as the loop below makes them: from the later face.
    unsigned int quads = 0;
    for (unsigned int k = 0; k < edges; ++k) quads += static_cast<unsigned int>(caster.twins[k]) / 3 < k / 3;

    // Vertex k is the first corner of edge k: corner k % 3 of triangle k / 3.
    for (unsigned int k = 0; k < edges; ++k)
        mesh.vertices.push_back(MESH_VERTEX{caster.positions[caster.indices[k]], caster.faceNormals[k / 3]});
    // The quads first, so that zPass, which needs no caps, draws them alone; then the faces.
    // Each face's quads to the faces before it come together: a vertex is used again soon
    // after it was first transformed, while the driver still holds it.
    mesh.indices.reserve(3 * numFaces + 6 * quads);
    for (unsigned int face = 0; face < numFaces; ++face) {
        for (unsigned int k = 3 * face; k < 3 * face + 3; ++k) {
            const unsigned int first = static_cast<unsigned int>(caster.twins[k]);
            if (first / 3 >= face) continue;
            // The quad on edge A -> B of the earlier face, whose twin k runs B -> A in this one:
            // that face's B and A, then this one's A and B. When the earlier face stays and this
            // one goes, that is B, A, A at infinity, B at infinity, as the CPU path's side.
            // (Built from this face's edge instead, the quad is split along its other diagonal,
            // and the sides' clipped edges can leave a pixel between them.)
            const unsigned int a = first, b = first - first % 3 + (first % 3 + 1) % 3;
            const unsigned int otherB = k, otherA = k - k % 3 + (k % 3 + 1) % 3;
            const unsigned int quad[6] = {b, a, otherA, b, otherA, otherB};
            mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
        }
    }
    numSideIndices = static_cast<unsigned int>(mesh.indices.size());
    for (unsigned int c = 0; c < 3 * numFaces; ++c) mesh.indices.push_back(c);
    return true;
}

void PrepareVertexProgramVolume(const SHADOW_MESH& shadowMesh, VEC3 light) {
    const GLfloat lightInMeshSpace[4] = {light.x, light.y, light.z, 1.0f};
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, shadowVolumeProgram);
    glext::glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, lightInMeshSpace);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    shadowMesh.mesh.PointAtVertices();
}

void DrawVertexProgramVolume(const SHADOW_MESH& shadowMesh, bool drawCaps) {
    const auto all = static_cast<unsigned int>(shadowMesh.mesh.indices.size());
    shadowMesh.mesh.DrawIndices(0, drawCaps ? all : shadowMesh.numSideIndices);
}

void UseLightingProgram() {
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, lightingProgram);
    glEnable(GL_VERTEX_PROGRAM_ARB);
}
