// The ray-cast reference of the tour's --verify, and its comparison with drawn frames.
#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/caster.h"
#include "shadow/torus_mesh.h"
#include "shadow/weld_by_position.h"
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

namespace {

// The first test's frame: the eye on the axis at z = 25 looking down it, a 641 x 481 picture,
// the light given, one caster at the origin.
REFERENCE_SCENE AxisScene(VEC3 light, const CASTER* caster, bool model) {
    REFERENCE_SCENE scene;
    scene.width = 641;
    scene.height = 481;
    scene.view.SetIdentity();
    scene.view.entries[14] = -25;
    scene.projection.MakePerspective(45, 641.0f / 481.0f, 1, -1);
    scene.lights[0] = light;
    REFERENCE_TORUS torus;
    torus.caster = caster;
    torus.model = model;
    torus.objectSpaceLights[0] = VEC3(light.x, light.z, -light.y);  // the placement's quarter turn undone
    scene.tori.push_back(torus);
    return scene;
}

}  // namespace

// A model need not be closed, so any of its triangles shadows what lies behind it, also one
// turned away from the light (which the eye, seeing its back, looks through to the wall).
TEST(ShadowReference, AModelsTriangleTurnedFromTheLightShadowsTheWall) {
    // In the mesh's plane y = 0, facing -y: the world's -z, away from the light.
    static CASTER model;
    ASSERT_TRUE(model.Build(WeldByPosition({VEC3(-1.5f, 0, -1.5f), VEC3(1.5f, 0, -1.5f), VEC3(0, 0, 1.5f)}), 1.5f));
    ASSERT_LT(model.facePlanes[0].normal.y, 0);
    const VEC3 light(0, 0, 1.5f);
    SHADOW_REFERENCE reference;
    reference.Cast(AxisScene(light, &model, true));
    // The triangle in the world: (-1.5, 1.5), (1.5, 1.5), (0, -1.5) at z = 0. Inside it by more
    // than margin, in its signed distances to its three edges.
    auto inside = [](double x, double y, double margin) {
        const double a = 1.5 - y;                                   // below the top edge
        const double b = (2 * x + y + 1.5) / std::sqrt(5.0);        // right of the left edge
        const double c = (-2 * x + y + 1.5) / std::sqrt(5.0);       // left of the right edge
        return std::min({a, b, c}) > margin;
    };
    int shadowed = 0, lit = 0;
    for (const REFERENCE_PIXEL& p : reference.pixels) {
        if (p.surface != SURFACE_ROOM || p.point.z > -4.99) continue;
        // Where the segment from the wall's point to the light crosses z = 0.
        const double t = (0 - p.point.z) / (light.z - p.point.z);
        const double x = p.point.x + (light.x - p.point.x) * t, y = p.point.y + (light.y - p.point.y) * t;
        if (inside(x, y, 0.05)) {
            EXPECT_EQ(p.shade[0], SHADE_SHADOW) << p.point.x << " " << p.point.y;
            ++shadowed;
        } else if (!inside(x, y, -0.05)) {
            EXPECT_EQ(p.shade[0], SHADE_LIT) << p.point.x << " " << p.point.y;
            ++lit;
        }
    }
    EXPECT_GT(shadowed, 1000);
    EXPECT_GT(lit, 1000);
}

// A point's segment ends at the light. With the light in the hole of a torus, near its inner
// side, the line from a point on the side wall through the light meets the tube just beyond
// the light and nowhere before it: the point is lit.
TEST(ShadowReference, NothingBeyondTheLightShadowsAPoint) {
    static CASTER mesh;
    ASSERT_TRUE(mesh.Build(TorusTriangles(torusShapes[1].tubeRadius, torusShapes[1].ringRadius),
                           torusShapes[1].BoundingRadius()));  // the tube from 0.7 to 1.3
    const VEC3 light(0.6f, 0, 0);
    SHADOW_REFERENCE reference;
    reference.Cast(AxisScene(light, &mesh, false));
    // In the plane y = 0 the tube is two circles of radius 0.3 about (+-1, 0) in (x, z), the
    // mesh's polygons inside them. A point of the side wall x = -5 in that plane is lit where
    // its segment to the light passes both circles by a margin, whatever lies beyond the light:
    // about z = -2.8, the line goes on into the near circle just past the light.
    auto distance = [](double cx, double cz, double ax, double az, double bx, double bz) {
        const double dx = bx - ax, dz = bz - az;
        const double t = std::clamp(((cx - ax) * dx + (cz - az) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
        return std::hypot(ax + t * dx - cx, az + t * dz - cz);
    };
    int checked = 0;
    for (const REFERENCE_PIXEL& p : reference.pixels) {
        if (p.surface != SURFACE_ROOM || std::fabs(p.point.x + 5) > 1e-3f || std::fabs(p.point.y) > 0.02f) continue;
        const double length = std::hypot(light.x + 5, light.z - p.point.z);
        const double onX = light.x + 2 * (light.x + 5) / length, onZ = light.z + 2 * (light.z - p.point.z) / length;
        const double before = std::min(distance(-1, 0, -5, p.point.z, light.x, light.z), distance(1, 0, -5, p.point.z, light.x, light.z));
        const double beyond = distance(1, 0, light.x, light.z, onX, onZ);
        if (before < 0.35 || beyond > 0.25) continue;
        EXPECT_EQ(p.shade[0], SHADE_LIT) << "z " << p.point.z;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
