// The ray-cast reference of the tour's --verify, and its comparison with drawn frames.
#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/torus_mesh.h"
#include "tools/shadow_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

// One torus at the room's centre, its axis on z, the light and the eye on that axis: its shadow
// on the far wall is a ring. Along the wall's x axis the rays from the light stay in the plane
// y = 0, which cuts the mesh along the ring of vertices at ring angle 0, a 24-gon: the shadow
// there runs from the least to the greatest of those vertices projected from the light onto
// the wall, and the eye, further away than the light, sees past the torus to both edges; the
// side wall beyond is lit.
TEST(ShadowReference, OneTorusOnTheAxisCastsARingWithTheRadiiOfItsMesh) {
    static CASTER mesh;
    ASSERT_TRUE(mesh.Build(TorusTriangles(torusShapes[0].tubeRadius, torusShapes[0].ringRadius), torusShapes[0].BoundingRadius()));
    const float lightZ = 1.5f, eyeZ = 25, wallZ = -5;
    REFERENCE_SCENE scene;
    scene.width = 641;  // odd: the middle row and column look along the axis
    scene.height = 481;
    scene.view.SetIdentity();
    scene.view.entries[14] = -eyeZ;
    scene.projection.MakePerspective(45, 641.0f / 481.0f, 1, -1);
    scene.lights[0] = VEC3(0, 0, lightZ);
    // The quarter turn of the placement turns the mesh's axis (y) onto z, and ring 0 (the
    // mesh's xy plane) onto the plane y = 0.
    REFERENCE_TORUS torus;
    torus.caster = &mesh;
    torus.objectSpaceLights[0] = VEC3(0, lightZ, 0);
    scene.tori.push_back(torus);

    double inner = 1e9, outer = 0;
    for (int k = 0; k < 24; ++k) {
        const VEC3& v = mesh.positions[k];  // world (v.x, 0, v.y)
        const double radius = v.x * (lightZ - wallZ) / (lightZ - v.y);
        inner = std::min(inner, radius);
        outer = std::max(outer, radius);
    }
    ASSERT_GT(inner, 1.4);  // beyond what the torus hides from the eye
    ASSERT_LT(outer, 4.95);  // on the far wall

    SHADOW_REFERENCE reference;
    reference.Cast(scene);
    const double pixel = 2 * (eyeZ - wallZ) * 0.41421356 / 481;  // a pixel's width on the wall
    int shadow = 0, litInside = 0, litOutside = 0, torusPixels = 0;
    for (int column = 320; column < 641; ++column) {
        const REFERENCE_PIXEL& p = reference.pixels[size_t(240) * 641 + column];
        if (p.surface == SURFACE_TORUS_0) {
            ++torusPixels;
            continue;
        }
        if (p.surface != SURFACE_ROOM) continue;
        ASSERT_EQ(p.point.y, 0);
        // The far wall, or the side wall behind the torus: the point's shadow is that of the
        // point on the far wall's plane seen from the light through it.
        if (p.point.z > -1) continue;
        const double r = p.point.x * (lightZ - wallZ) / (lightZ - p.point.z);
        if (std::fabs(r - inner) < pixel || std::fabs(r - outer) < pixel) continue;
        const bool inRing = r > inner && r < outer;
        EXPECT_EQ(p.shade[0], inRing ? SHADE_SHADOW : SHADE_LIT) << "radius " << r << " of " << inner << " to " << outer;
        shadow += inRing;
        litInside += r < inner;
        litOutside += r > outer;
    }
    EXPECT_GT(torusPixels, 5);
    EXPECT_GT(litInside, 2);
    EXPECT_GT(shadow, 50);
    EXPECT_GE(litOutside, 1);
    // Across the axis, on the middle column, the same ring (ring angle 90 degrees, by symmetry).
    int shadowAbove = 0;
    for (int row = 0; row < 240; ++row) shadowAbove += reference.pixels[size_t(row) * 641 + 320].shade[0] == SHADE_SHADOW;
    EXPECT_NEAR(shadowAbove, shadow, 3);
}
