#include "tools/volume_work.h"

#include "app/globals.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/near_plane_volume.h"
#include "shadow/frame.h"
#include "tools/tour_capture.h"


namespace {

// One object's volume in the stencil pass: its silhouette edges and the triangles of one draw.
// The CPU's volume counted from what ComputeVolume wrote, robust or classic as the frame draws
// it: its side quads as the edges (the robust volume's twice where an open part's silhouette
// runs between a lit and an unlit triangle); the hybrid extrusion draws the same. The GPU
// extrusions extrude the classic silhouette, whose side quads are its silhouette edges: the
// geometry shader sends two triangles an edge and, for zFail, every face once as a cap; the
// vertex program sends the shadow mesh it extrudes for the caster, its quads, and for zFail its
// faces too.
VOLUME_WORK ObjectVolumeWork(const TECHNIQUE& technique, const SCENE_OBJECT& object, int light, bool zFail) {
    VOLUME_WORK work;
    CASTER& caster = *object.caster;
    if (technique.extrusion == EXTRUSION_CPU || technique.extrusion == EXTRUSION_HYBRID) {
        caster.ComputeVolume(technique, object.objectSpaceLights[light], EyeInObject(scene, object));
        work.edges = caster.volumeSideIndices / 4;
        work.triangles = caster.VolumeTriangles(zFail);
        return work;
    }
    caster.ComputeClassicVolume(object.objectSpaceLights[light]);
    work.edges = caster.volumeSideIndices / 4;
    const SHADOW_MESH& shadowMesh = caster.shadowMesh;
    const long faces = static_cast<long>(caster.facePlanes.size());
    work.triangles = technique.extrusion == EXTRUSION_VERTEX_PROGRAM
                         ? static_cast<long>(zFail ? shadowMesh.mesh.indices.size() : shadowMesh.numSideIndices) / 3
                         : 2 * work.edges + (zFail ? faces : 0);
    return work;
}

}  // namespace

VOLUME_WORK CountVolumeWork(const COMMAND_LINE& options, const TECHNIQUE& named) {
    const TECHNIQUE technique = PlaceTourFrame(options, named);
    SetUpCameraView(scene);
    VOLUME_WORK total;
    for (int light = 0; light < scene.lightCount; ++light) {
        PLANE_EQ nearPlaneVolume[6];
        BuildNearPlaneVolume(scene, nearPlaneVolume, light);
        for (const SCENE_OBJECT& object : scene.objects) {
            if (!DrawnCaster(object)) continue;
            const VOLUME_WORK work =
                ObjectVolumeWork(technique, object, light, CountsWithZFail(technique, nearPlaneVolume, object));
            total.edges += work.edges;
            // One-sided stencil draws a volume twice, the CPU's or the hybrid's of a model three
            // times (shadow_volume.cpp).
            const bool thrice =
                scene.modelInPlace && (technique.extrusion == EXTRUSION_CPU || technique.extrusion == EXTRUSION_HYBRID);
            total.triangles += work.triangles * (technique.twoSided ? 1 : thrice ? 3 : 2);
        }
    }
    return total;
}
