// Hybrid extrusion: the silhouette found on the CPU, the volume sent to infinity by a vertex
// program.
//
// Each of the other paths puts the whole of the work on one side. The CPU path finds the
// silhouette, writes every corner at infinity again for each light and hands the driver its
// arrays from memory on every draw. The vertex-program path writes nothing per frame, but sends
// the whole shadow mesh, a quad of no area on every edge, and most of what the GPU transforms
// then draws nothing. The geometry shader decides the silhouette on the GPU, each face four
// times, and on a software rasterizer that work runs on the program's own thread.
//
// The engines split the work where each side does it cheaply. Finding the silhouette is one
// sign test a face and one look a closed edge, a few microseconds for the torus, and what it
// yields is a list of indices: four a silhouette edge and, with zFail, three a cap. Moving a
// corner to infinity depends on the light and costs one subtraction, which a vertex program
// does for nothing as it transforms the corner anyway. So every vertex of the caster is stored
// twice, in place (w = 1) and again with w = 0, in a vertex buffer made once; each frame the
// CPU writes its volume's indices, the very ones the CPU path draws, into an index buffer made
// once at their largest and rewritten in place; and the program ("hybrid volume VP.txt") keeps a
// corner with w = 1 where it is and sends one with w = 0 to (corner - light, 0), the floats the
// CPU path computes for it. The GPU transforms only the corners the volume names, and no vertex
// is written per light.
//
// The volume is the CPU path's, index for index, drawn with the same primitives in the same
// order: the classic volume on a closed caster, the robust one where the CPU path takes it
// (a model that is not closed, or the tour's -robust), its caps pushed back by the same polygon
// offset. The program transforms with the instructions fixed function uses for the demo's
// passes, which keep fixed-function lighting here as on the CPU path, so the counts and the
// pictures are the CPU path's, pixel for pixel.
#include "shadow/hybrid_path.h"

#include "glservices/extensions.h"

#include <GL/gl.h>
#include <GL/glext.h>

GLuint hybridVolumeProgram = 0;

void HYBRID_MESH::Build(const std::vector<VEC3>& positions) {
    *this = HYBRID_MESH();
    vertices.reserve(2 * positions.size());
    for (const VEC3& p : positions) vertices.push_back(VEC4(p.x, p.y, p.z, 1));
    for (const VEC3& p : positions) vertices.push_back(VEC4(p.x, p.y, p.z, 0));
}

void PrepareHybridVolume(VEC3 light) {
    const GLfloat lightInMeshSpace[4] = {light.x, light.y, light.z, 1.0f};
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, hybridVolumeProgram);
    glext::glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, lightInMeshSpace);
    glEnable(GL_VERTEX_PROGRAM_ARB);
}

// The second draw of two in a row draws the indices the first one wrote.
void DrawHybridVolume(const CASTER& caster, bool drawCaps, VOLUME_DRAW draw, VOLUME_FACES faces) {
    const HYBRID_MESH& mesh = caster.hybridMesh;
    if (draw != VOLUME_DRAWN_AGAIN) mesh.indexBuffer.Write(caster.VolumeIndices(drawCaps) * sizeof(unsigned int));
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    mesh.vertexBuffer.Bind();
    glVertexPointer(4, GL_FLOAT, sizeof(VEC4), mesh.vertexBuffer.At(0));
    mesh.indexBuffer.Bind();
    caster.DrawVolumeIndices(&mesh.indexBuffer, drawCaps, faces);
    UnbindStaticBuffers();
    glPopClientAttrib();
}
