// zPass or zFail?
//
// zPass counts the volume faces between the eye and the visible surface. That count is right
// only if the eye starts outside every volume, i.e. no volume reaches the near clipping
// rectangle. A torus's volume starts at the torus and runs away from the light, so it can reach
// the near rectangle only if the torus meets the region spanned by the light and that
// rectangle: the pyramid with the light at its apex and the rectangle as its base (closed by
// the near plane on one side and the plane through the light parallel to it on the other).
//
// Each frame the rectangle's corners are unprojected into world space and the six planes of
// that region are built. A torus whose bounding sphere lies wholly outside any one of them can
// use zPass; every other torus is counted with zFail, whose capped volumes are right wherever
// the eye is.
//
// The planes are built as if the light lay beyond the near plane. When it lies on the eye's
// side (a light just above a camera looking down), the same construction turns every plane
// inside out: the region is then the short pyramid between the light and the rectangle, and
// the planes must face the other way, or a torus touching the near plane would get zPass.
#include "shadow/near_plane_volume.h"

#include "shadow/caster.h"

namespace {

float Dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void NearPlaneCorners(const SCENE& scene, VEC3 c[4]) {
    const MAT44 inverse = (scene.projection * scene.camera.viewMatrix).Inverted();
    // In normalised device coordinates.
    const VEC4 corners[4] = {{1, 1, -1, 1}, {-1, 1, -1, 1}, {-1, -1, -1, 1}, {1, -1, -1, 1}};
    for (int i = 0; i < 4; ++i) c[i] = (inverse * corners[i]).ToVec3();
}

void BuildNearPlaneVolume(const SCENE& scene, PLANE_EQ nearPlaneVolume[6], int lightIndex) {
    VEC3 c[4];
    NearPlaneCorners(scene, c);

    const VEC3& light = scene.lights[lightIndex].position;
    nearPlaneVolume[0].ThroughPoints(light, c[0], c[1]);
    nearPlaneVolume[1].ThroughPoints(light, c[1], c[2]);
    nearPlaneVolume[2].ThroughPoints(light, c[2], c[3]);
    nearPlaneVolume[3].ThroughPoints(light, c[3], c[0]);
    nearPlaneVolume[4].ThroughPoints(c[0], c[2], c[1]);  // the near plane, facing away from the eye
    nearPlaneVolume[5].ThroughPoints(c[0], c[1], c[2]);  // facing the eye, moved through the light
    nearPlaneVolume[5].offset = -Dot(nearPlaneVolume[5].normal, light);

    const PLANE_EQ& nearPlane = nearPlaneVolume[4];
    if (Dot(nearPlane.normal, light) + nearPlane.offset < 0) {
        for (int k = 0; k < 6; ++k) {
            PLANE_EQ& plane = nearPlaneVolume[k];
            plane.normal = VEC3(-plane.normal.x, -plane.normal.y, -plane.normal.z);
            plane.offset = -plane.offset;
        }
    }
}

bool NeedsZFail(const PLANE_EQ nearPlaneVolume[6], const VEC3& centre, float radius) {
    for (int k = 0; k < 6; ++k) {
        const PLANE_EQ& plane = nearPlaneVolume[k];
        float d = Dot(plane.normal, centre) + plane.offset;
        if (d < -radius) return false;  // strictly: a sphere touching the plane still counts
    }
    return true;
}

bool CountsWithZFail(const TECHNIQUE& technique, const PLANE_EQ nearPlaneVolume[6], const SCENE_OBJECT& object) {
    if (technique.zPassEverywhere) return false;
    return technique.zFail || NeedsZFail(nearPlaneVolume, object.position, object.caster->boundingRadius);
}
