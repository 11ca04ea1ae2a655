// Silhouettes and shadow volumes built on the CPU.
//
// A point light divides a closed mesh into the triangles that face it (the light lies in front
// of their planes) and those that do not. The silhouette is where the two meet: the edges of
// lit triangles whose neighbour is unlit. Each silhouette edge is recorded once, on its lit
// side; the seam edges have their twins across the seam like any other edge.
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
#include "shadow/shadow_volume.h"

#include "app/globals.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/torus_mesh.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glext.h>

void TORUS_MESH::ComputeSilhouette(VEC3 light) {
    for (unsigned int f = 0; f < numFaces; ++f)
        faceLit[f] = facePlanes[f].SideOfPoint(light) == SIDE_FRONT;
    // Written without branches: which faces are lit changes with every object and frame, so
    // no branch on it would be predicted well.
    for (unsigned int k = 0; k < 3 * numFaces; ++k) {
        const int neighbour = neighbours[k];
        const bool neighbourLit = neighbour >= 0 && faceLit[neighbour >= 0 ? neighbour : 0];
        silhouetteEdge[k] = faceLit[k / 3] & !neighbourLit;
    }

    // The volume is written once and drawn once or twice, so that the driver takes it in a
    // draw or two instead of a call per vertex.
    const VEC3& l = light;
    VEC4* v = volumeVertices;
    for (unsigned int f = 0; f < numFaces; ++f) {
        if (!faceLit[f]) continue;
        for (unsigned int e = 0; e < 3; ++e) {
            if (!silhouetteEdge[3 * f + e]) continue;
            const VEC3& a = vertices[indices[3 * f + e]].position;
            const VEC3& b = vertices[indices[3 * f + (e + 1) % 3]].position;
            *v++ = VEC4(b.x, b.y, b.z, 1);
            *v++ = VEC4(a.x, a.y, a.z, 1);
            *v++ = VEC4(a.x - l.x, a.y - l.y, a.z - l.z, 0);
            *v++ = VEC4(b.x - l.x, b.y - l.y, b.z - l.z, 0);
        }
    }
    volumeSideVertices = static_cast<unsigned int>(v - volumeVertices);
    for (unsigned int f = 0; f < numFaces; ++f)
        for (unsigned int i = 3 * f; i < 3 * f + 3; ++i) {
            const VEC3& p = vertices[indices[i]].position;
            *v++ = faceLit[f] ? VEC4(p.x, p.y, p.z, 1) : VEC4(p.x - l.x, p.y - l.y, p.z - l.z, 0);
        }
}

void TORUS_MESH::DrawShadowVolume(bool drawCaps) const {
    // The volume carries no normals: the stencil pass writes no colour.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(VEC4), volumeVertices);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(volumeSideVertices));
    if (drawCaps) glDrawArrays(GL_TRIANGLES, static_cast<GLsizei>(volumeSideVertices), static_cast<GLsizei>(3 * numFaces));
    glPopClientAttrib();
}

namespace {

// The eye in the object's mesh space: the origin of the camera's view carried back through the
// view with the object's placement, read from the modelview.
VEC3 EyeInObject(const SCENE_OBJECT& object) {
    MAT44 viewOfObject;
    glPushMatrix();
    ApplyPlacement(object);
    glGetFloatv(GL_MODELVIEW_MATRIX, viewOfObject.entries);
    glPopMatrix();
    return (viewOfObject.Inverted() * VEC4(0, 0, 0, 1)).ToVec3();
}

}  // namespace

bool RobustVolumeInUse() { return modelLoaded && useRobustVolume && (!modelClosed || robustOnClosedModel); }

// Two objects share a mesh, so the silhouette is found anew for each. The GPU extrusions
// are offered with a model only where it is closed, and then extrude it as they do the torus.
void PrepareVolume(int n) {
    const SCENE_OBJECT& object = sceneObjects[n];
    const int m = MeshIndexOf(n);
    if (useVertexProgram) {
        PrepareVertexProgramVolume(object, m);
    } else if (useGeometryShader) {
        PrepareGeometryShaderVolume(object, m);
    } else if (modelLoaded) {
        MODEL_MESH& model = modelMeshes[m];
        if (RobustVolumeInUse())
            model.ComputeRobustVolume(object.objectSpaceLight, EyeInObject(object));
        else
            model.ComputeClassicVolume(object.objectSpaceLight);
    } else {
        torusMeshes[m].ComputeSilhouette(object.objectSpaceLight);
    }
}

// Draws the object's shadow volume once: built on the CPU from the silhouette found for this
// object, the caster's shadow mesh extruded by the shadow-volume program, or built from its
// triangles with adjacency by the geometry shader.
void DrawVolume(int n, bool drawCaps) {
    const int m = MeshIndexOf(n);
    if (useVertexProgram)
        DrawVertexProgramVolume(m, drawCaps);
    else if (useGeometryShader)
        DrawGeometryShaderVolume(m, drawCaps);
    else if (modelLoaded)
        modelMeshes[m].DrawShadowVolume(drawCaps);
    else
        torusMeshes[m].DrawShadowVolume(drawCaps);
}

// glPopAttrib switches the vertex program off but leaves a GLSL program bound.
void FinishVolumes() {
    if (useVertexProgram) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (useGeometryShader) glext::glUseProgram(0);
}
