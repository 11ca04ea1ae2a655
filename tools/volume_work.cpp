#include "tools/volume_work.h"

#include "app/globals.h"
#include "shadow/near_plane_volume.h"
#include "shadow/shadow_volume.h"
#include "tools/tour_capture.h"

#include <algorithm>

namespace {

// One object's volume in the stencil pass: its silhouette edges and the triangles of one draw.
// A model's CPU volume counted from what PrepareVolume wrote, robust or classic as the frame
// draws it: its side quads as the edges (the robust volume's twice where an open part's
// silhouette runs between a lit and an unlit triangle).
// Every other volume extrudes its caster's silhouette: a torus's, or a model's classic one,
// whose side quads are its silhouette edges. The CPU and the geometry shader send two triangles
// an edge and, for zFail, every face once as a cap; the vertex program sends the shadow mesh it
// extrudes for the caster, its quads, and for zFail its faces too.
VOLUME_WORK ObjectVolumeWork(const TECHNIQUE& technique, int object, bool zFail) {
    const int m = MeshIndexOf(object);
    const VEC3 light = sceneObjects[object].objectSpaceLight;
    VOLUME_WORK work;
    long faces = 0;
    if (modelLoaded) {
        MODEL_MESH& model = modelMeshes[m];
        if (technique.extrusion == EXTRUSION_CPU) {
            PrepareVolume(object);
            work.edges = model.volumeSideIndices / 4;
            work.triangles = model.VolumeTriangles(zFail);
            return work;
        }
        model.ComputeClassicVolume(light);
        work.edges = model.volumeSideIndices / 4;
        faces = static_cast<long>(model.facePlanes.size());
    } else {
        TORUS_MESH& mesh = torusMeshes[m];
        if (!mesh.IsComplete()) return work;
        mesh.ComputeSilhouette(light);
        work.edges = std::count(mesh.silhouetteEdge, mesh.silhouetteEdge + 3 * mesh.numFaces, true);
        faces = mesh.numFaces;
    }
    work.triangles = technique.extrusion == EXTRUSION_VERTEX_PROGRAM
                         ? (zFail ? shadowMeshes[m].numIndices : shadowMeshes[m].numSideIndices) / 3
                         : 2 * work.edges + (zFail ? faces : 0);
    return work;
}

}  // namespace

VOLUME_WORK CountVolumeWork(const COMMAND_LINE& options, const TECHNIQUE& technique) {
    PlaceTourFrame(options, technique);
    SetUpCameraView();
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(nearPlaneVolume);
    VOLUME_WORK total;
    for (int object = 0; object < 4; ++object) {
        const VOLUME_WORK work = ObjectVolumeWork(technique, object, CountsWithZFail(nearPlaneVolume, object));
        total.edges += work.edges;
        total.triangles += work.triangles * (technique.twoSided ? 1 : 2);
    }
    return total;
}
