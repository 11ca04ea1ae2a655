// The ray-cast reference of the tour's --verify, and its comparison with drawn frames.
#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "tools/shadow_reference.h"
#include "tools/tour_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float tubeRadius = 0.35f, ringRadius = 0.7f;

}  // namespace

// One torus at the room's centre, its axis on z, the light and the eye on that axis: its shadow
// on the far wall is a ring. Along the wall's x axis the rays from the light stay in the plane
// y = 0, which cuts the mesh along the ring of vertices at ring angle 0, a 24-gon: the shadow
// there runs from the least to the greatest of those vertices projected from the light onto
// the wall, and the eye, further away than the light, sees past the torus to both edges; the
// side wall beyond is lit.
TEST(ShadowReference, OneTorusOnTheAxisCastsARingWithTheRadiiOfItsMesh) {
    static TORUS_MESH mesh;
    ASSERT_TRUE(mesh.Build(tubeRadius, ringRadius));
    const float lightZ = 1.5f, eyeZ = 25, wallZ = -5;
    REFERENCE_SCENE scene;
    scene.width = 641;  // odd: the middle row and column look along the axis
    scene.height = 481;
    scene.view.SetIdentity();
    scene.view.entries[14] = -eyeZ;
    scene.projection.MakePerspective(45, 641.0f / 481.0f, 1, -1);
    scene.light = VEC3(0, 0, lightZ);
    // The quarter turn of the placement turns the mesh's axis (y) onto z, and ring 0 (the
    // mesh's xy plane) onto the plane y = 0.
    REFERENCE_TORUS torus;
    torus.mesh = &mesh;
    torus.objectSpaceLight = VEC3(0, lightZ, 0);
    scene.tori.push_back(torus);

    double inner = 1e9, outer = 0;
    for (int k = 0; k < 24; ++k) {
        const VEC3& v = mesh.vertices[k].position;  // world (v.x, 0, v.y)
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
        EXPECT_EQ(p.shade, inRing ? SHADE_SHADOW : SHADE_LIT) << "radius " << r << " of " << inner << " to " << outer;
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
    for (int row = 0; row < 240; ++row) shadowAbove += reference.pixels[size_t(row) * 641 + 320].shade == SHADE_SHADOW;
    EXPECT_NEAR(shadowAbove, shadow, 3);
}

// A broken stencil pass: the counts wiped in a patch in the middle of a shadow on a wall. The
// comparison finds every pixel of the patch lit in a shadow on a wall, and nothing else.
using ShadowReferenceFrame = DemoTest;

TEST_F(ShadowReferenceFrame, AWipedPatchOfStencilIsCaughtPixelForPixel) {
    TOUR_OPTIONS options;
    options.timeMs = 4155;
    options.lightY = -2.09f;
    options.yaw = 88.8;
    options.pitch = -64.1;
    options.distance = 9.35f;
    TECHNIQUE technique;
    technique.zFail = true;
    const int width = 640, height = 480;
    auto read = [&](std::vector<unsigned char>* rgb) {
        std::vector<unsigned char> bottomUp(size_t(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        rgb->resize(bottomUp.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&(*rgb)[size_t(y) * width * 3], &bottomUp[size_t(height - 1 - y) * width * 3], size_t(width) * 3);
    };
    // DrawFinishedFrame's steps, with the patch of the stencil buffer cleared after the stencil
    // pass when one is given (x, y from the top left, in pixels).
    auto draw = [&](const int* patch, std::vector<unsigned char>* rgb) {
        PlaceScene(options, technique);
        ClearBuffers();
        SetUpCameraView();
        PLANE_EQ nearPlaneVolume[6];
        BuildNearPlaneVolume(nearPlaneVolume);
        DrawAmbientPass();
        DrawStencilPass(nearPlaneVolume);
        if (patch) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(patch[0], height - patch[1] - patch[3], patch[2], patch[3]);
            glClear(GL_STENCIL_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        DrawLitPass();
        DrawLightSphere();
        read(rgb);
    };
    std::vector<unsigned char> frame, floor, ambient, broken;
    draw(nullptr, &frame);
    PlaceScene(options, technique);
    DrawFinishedFrame(false, false);
    read(&floor);
    PlaceScene(options, technique);
    DrawAmbientFrame();
    read(&ambient);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    SHADOW_REFERENCE reference;
    reference.Cast(CurrentReferenceScene());
    const VERIFY_COUNTS whole = CompareWithReference(reference, frame.data(), floor.data(), ambient.data(), nullptr);
    EXPECT_GT(whole.compared, width * height / 2);
    EXPECT_EQ(whole.disagree, 0);

    // A 12 x 8 patch with wall in shadow all round it, three pixels beyond it every way.
    const int w = 12, h = 8;
    int patch[4] = {-1, -1, w, h};
    for (int y = 3; y + h + 3 <= height && patch[0] < 0; y += 4)
        for (int x = 3; x + w + 3 <= width && patch[0] < 0; x += 4) {
            bool shadowedWall = true;
            for (int v = y - 3; v < y + h + 3 && shadowedWall; ++v)
                for (int u = x - 3; u < x + w + 3 && shadowedWall; ++u) {
                    const REFERENCE_PIXEL& p = reference.pixels[size_t(v) * width + u];
                    const size_t i = 3 * (size_t(v) * width + u);
                    shadowedWall = p.surface == SURFACE_ROOM && p.shade == SHADE_SHADOW &&
                                   !std::equal(&floor[i], &floor[i] + 3, &ambient[i]);
                }
            if (shadowedWall) {
                patch[0] = x;
                patch[1] = y;
            }
        }
    ASSERT_GE(patch[0], 0) << "no shadow on a wall big enough";
    draw(patch, &broken);
    std::vector<unsigned char> marked;
    const VERIFY_COUNTS counts = CompareWithReference(reference, broken.data(), floor.data(), ambient.data(), &marked);
    EXPECT_EQ(counts.compared, whole.compared);
    EXPECT_EQ(counts.disagree, w * h);
    EXPECT_EQ(counts.litInShadow, w * h);
    EXPECT_EQ(counts.litInShadowOnWalls, w * h);
    EXPECT_EQ(counts.shadowInLit, 0);
    EXPECT_LT(counts.Agreement(), 1);
    // Marked in magenta, exactly the patch.
    int magenta = 0, inPatch = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* m = &marked[3 * (size_t(y) * width + x)];
            if (m[0] == 255 && m[1] == 0 && m[2] == 255) {
                ++magenta;
                inPatch += x >= patch[0] && x < patch[0] + w && y >= patch[1] && y < patch[1] + h;
            }
        }
    EXPECT_EQ(magenta, w * h);
    EXPECT_EQ(inPatch, w * h);
}
