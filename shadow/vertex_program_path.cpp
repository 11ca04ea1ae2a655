// Vertex-program extrusion.
//
// The CPU path finds the silhouette and builds the volume's quads every frame. Here the CPU
// builds nothing: each torus's own triangle list is drawn through the shadow-volume program,
// which sees one vertex at a time and either keeps it where the camera puts it or sends it to
// infinity away from the light (as a point with w = 0). The triangles facing the light stay as
// the near cap, those facing away go to infinity as the far cap, and the triangles that straddle
// the silhouette, with some vertices kept and some sent away, stretch into the volume's sides.
// The program is told nothing about zPass or zFail: the same closed volume serves both.
//
// The lighting program replaces fixed-function lighting in the ambient and lit passes, so that
// a kept vertex lands at exactly the same depth in all three passes: the zFail count compares
// the volume's near side with the depth the ambient pass wrote.
#include "shadow/vertex_program_path.h"

#include "app/globals.h"

#include <GL/gl.h>
#include <GL/glext.h>

void PrepareVertexProgramVolume(const SCENE_OBJECT& object, const TORUS_MESH& mesh) {
    const VEC3& light = object.objectSpaceLight;
    const GLfloat lightInMeshSpace[4] = {light.x, light.y, light.z, 1.0f};
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, shadowVolumeProgram);
    glext::glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, lightInMeshSpace);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glVertexPointer(3, GL_FLOAT, sizeof(MESH_VERTEX), mesh.vertices);
    glNormalPointer(GL_FLOAT, sizeof(MESH_VERTEX), &mesh.vertices[0].normal);
}

void DrawVertexProgramVolume(const TORUS_MESH& mesh) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.numIndices), GL_UNSIGNED_INT, mesh.indices);
}

void UseLightingProgram() {
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, lightingProgram);
    glEnable(GL_VERTEX_PROGRAM_ARB);
}
