#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <cmath>
#include <vector>

namespace {

const int width = 640, height = 480;

const PLACEMENT placements[] = {
    {"start", 0, 0, 0, 12, 0},
    {"far outside the room", 2000, 30, 20, 25, 0.5f},
    {"light high", 5200, -50, 35, 10, 4.5f},
    {"looking down on a low light", 9100, 120, 80, 6, -3},
    {"close to the light", 0, 0, 35, 3, 4.0f},
    {"light above the camera", 10500, 90, 30, 3, 4.5f},
    {"light below the camera", 0, 0, -40, 3, -4.5f},
};

// Draws the frame up to and including the stencil pass and reads back depth and stencil.
void DrawUpToStencil(std::vector<float>& depth, std::vector<unsigned char>& stencil) {
    ClearBuffers();
    SetUpCameraView();
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(nearPlaneVolume);
    DrawAmbientPass();
    DrawStencilPass(nearPlaneVolume);
    depth.resize(width * height);
    stencil.resize(width * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
}

struct VEC3D {
    double x, y, z;
};

enum RAY { RAY_LIT, RAY_SHADOWED, RAY_GRAZING };

// Whether the segment from p to the light passes through any of the four tori, each taken as
// the exact torus its mesh approximates. The meshes' flat faces lie up to about 0.015 inside
// the exact surface, so a segment that passes that close to a surface, or starts there at a
// grazing angle, could go either way: it counts as grazing.
RAY CastToLight(const VEC3D& p) {
    const double tube[2] = {0.35, 0.3}, ring[2] = {0.7, 1.0};
    const double deg = 3.141592653589793 / 180, tolerance = 0.015;
    const VEC3D light = {lightPosition.x, lightPosition.y, lightPosition.z};
    VEC3D dir = {light.x - p.x, light.y - p.y, light.z - p.z};
    double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length < 1e-9) return RAY_LIT;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    double nearest = 1e9;  // the least signed distance from the segment to a torus surface
    for (int n = 0; n < 4; ++n) {
        const SCENE_OBJECT& object = sceneObjects[n];
        const int m = MeshIndexOf(n);
        const double bound = tube[m] + ring[m] + tolerance;
        // The part of the segment inside the bounding sphere.
        VEC3D c = {object.position.x - p.x, object.position.y - p.y, object.position.z - p.z};
        double along = c.x * dir.x + c.y * dir.y + c.z * dir.z;
        double miss2 = c.x * c.x + c.y * c.y + c.z * c.z - along * along;
        if (miss2 > bound * bound) continue;
        double half = std::sqrt(bound * bound - miss2);
        // Start clear of the surface the point itself lies on.
        double from = std::max(along - half, 0.1), to = std::min(along + half, length);
        const double ca = std::cos(-object.angle * deg), sa = std::sin(-object.angle * deg);
        for (double t = from; t <= to; t += 0.004) {
            // Into mesh space: undo the translation, the quarter turn about x, then the spin.
            double wx = p.x + dir.x * t - object.position.x;
            double wy = p.y + dir.y * t - object.position.y;
            double wz = p.z + dir.z * t - object.position.z;
            double x = wx, y = wz, z = -wy;                            // by -90 about x
            double mx = x * ca - y * sa, my = x * sa + y * ca, mz = z;  // by -angle about z
            double r = std::sqrt(mx * mx + mz * mz) - ring[m];
            nearest = std::min(nearest, std::sqrt(r * r + my * my) - tube[m]);
            if (nearest < -tolerance) return RAY_SHADOWED;
        }
    }
    return nearest > tolerance ? RAY_LIT : RAY_GRAZING;
}

struct COMPARISON {
    int visible = 0;    // pixels of the room or the tori
    int shadowed = 0;   // ... shadowed by the rays
    int grazing = 0;    // ... whose ray grazes a torus
    int disagree = 0;   // the frame's shadow differs from a ray that does not graze
};

// The shadow the frame drew (stencil not 0) against a ray cast from every visible point. A
// pixel within two of a change of the rays' answer (a shadow's edge, a grazing ray, the edge
// of a surface) may go either way with the rasterisation.
COMPARISON CompareWithRays(const std::vector<float>& depth, const std::vector<unsigned char>& stencil) {
    GLdouble model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = camera.viewMatrix.entries[i];
        projection[i] = projectionMatrix.entries[i];
    }
    const GLint viewport[4] = {0, 0, width, height};
    std::vector<signed char> ray(width * height, -1);
    COMPARISON result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int i = y * width + x;
            if (depth[i] >= 1.0f) continue;
            VEC3D p;
            gluUnProject(x + 0.5, y + 0.5, depth[i], model, projection, viewport, &p.x, &p.y, &p.z);
            ray[i] = static_cast<signed char>(CastToLight(p));
            result.visible++;
            result.shadowed += ray[i] == RAY_SHADOWED;
            result.grazing += ray[i] == RAY_GRAZING;
        }
    const int band = 2;
    for (int y = band; y < height - band; ++y)
        for (int x = band; x < width - band; ++x) {
            int i = y * width + x;
            if (ray[i] < 0 || ray[i] == RAY_GRAZING || (stencil[i] != 0) == (ray[i] == RAY_SHADOWED)) continue;
            bool edge = false;
            for (int dy = -band; dy <= band; ++dy)
                for (int dx = -band; dx <= band; ++dx) edge = edge || ray[i + dy * width + dx] != ray[i];
            result.disagree += !edge;
        }
    return result;
}

// How many of the four objects this frame's camera and light let use zPass.
int ZPassObjects() {
    PLANE_EQ planes[6];
    BuildNearPlaneVolume(planes);
    int count = 0;
    for (int n = 0; n < 4; ++n)
        count += !NeedsZFail(planes, sceneObjects[n].position, torusBoundingRadius[MeshIndexOf(n)]);
    return count;
}

// Visible pixels whose shadow differs between two stencil buffers.
int Differing(const std::vector<float>& depth, const std::vector<unsigned char>& a,
              const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += depth[i] < 1.0f && (a[i] != 0) != (b[i] != 0);
    return count;
}

}  // namespace

using FrameTest = DemoTest;

// The shadows drawn are the shadows there are: every visible point whose stencil count is not
// 0 is one that a torus hides from the light, and the other way round, but for a thin band
// along the shadows' edges, where the meshes' flat faces stand in for the round tori.
TEST_F(FrameTest, ShadowsMatchRaysCastToTheLight) {
    int zPassChosen = 0;
    for (const PLACEMENT& p : placements) {
        for (bool zFail : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (zFail ? ", zFail" : ", zPass where possible"));
            Place(p);
            useZFail = zFail;
            std::vector<float> depth;
            std::vector<unsigned char> stencil;
            DrawUpToStencil(depth, stencil);
            if (!zFail) zPassChosen += ZPassObjects();
            COMPARISON c = CompareWithRays(depth, stencil);
            std::printf("%-24s %-6s visible %6d shadowed %6d grazing %5d (%.2f%%) disagree %d\n", p.name,
                        zFail ? "zFail" : "zPass", c.visible, c.shadowed, c.grazing,
                        100.0 * c.grazing / c.visible, c.disagree);
            EXPECT_GT(c.visible, width * height / 4);
            EXPECT_GT(c.shadowed, c.visible / 50) << "no shadow to speak of";
            EXPECT_LT(c.grazing, c.visible / 20);
            EXPECT_LE(c.disagree, c.visible / 20000);
        }
    }
    EXPECT_GT(zPassChosen, 0) << "every placement counted every volume with zFail";
}

// zPass and zFail, one-sided and two-sided: four ways of counting the same volumes, on
// either extrusion path.
TEST_F(FrameTest, TheFourStencilSetUpsGiveTheSameShadows) {
    for (bool vertexProgram : {false, true}) {
        for (const PLACEMENT& p : placements) {
            SCOPED_TRACE(std::string(p.name) + (vertexProgram ? ", vertex program" : ", CPU"));
            Place(p);
            useVertexProgram = vertexProgram;
            std::vector<float> depth;
            std::vector<unsigned char> masks[4];
            for (int setUp = 0; setUp < 4; ++setUp) {
                useZFail = setUp < 2;
                useTwoSidedStencil = setUp % 2 == 1;
                DrawUpToStencil(depth, masks[setUp]);
            }
            // The program's volume may fold where a face straddles the silhouette, and there
            // saturating and wrapping counts can differ by a pixel or two.
            const int fold = vertexProgram ? 10 : 0;
            EXPECT_LE(Differing(depth, masks[0], masks[1]), fold) << "zFail: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[2], masks[3]), fold) << "zPass: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[0], masks[2]), width * height / 5000) << "zFail against zPass";
        }
    }
}

// The vertex program decides per vertex which way a vertex goes, where the CPU path decides
// per face which faces are lit, so the two volumes differ by up to a face's width along the
// silhouette: the shadows agree but for the edges of each torus's shadow (also where it
// falls inside another's). A face of the tube spans some twenty pixels from the closest
// placements.
TEST_F(FrameTest, VertexProgramShadowsAgreeWithTheCpuPath) {
    for (const PLACEMENT& p : placements) {
        SCOPED_TRACE(p.name);
        Place(p);
        std::vector<float> depth;
        std::vector<unsigned char> cpu, program;
        useZFail = true;
        useTwoSidedStencil = false;
        useVertexProgram = false;
        DrawUpToStencil(depth, cpu);
        useVertexProgram = true;
        DrawUpToStencil(depth, program);
        int visible = 0, differ = 0, awayFromEdges = 0;
        const int band = 20;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int i = y * width + x;
                if (depth[i] >= 1.0f) continue;
                visible++;
                if ((cpu[i] != 0) == (program[i] != 0)) continue;
                differ++;
                bool edge = false;
                for (int v = std::max(0, y - band); v <= std::min(height - 1, y + band) && !edge; ++v)
                    for (int u = std::max(0, x - band); u <= std::min(width - 1, x + band) && !edge; ++u)
                        edge = cpu[v * width + u] != cpu[i];
                awayFromEdges += !edge;
            }
        std::printf("%-24s lit/shadow differs on %5d of %6d visible pixels (%.2f%%), %d away from the edges\n",
                    p.name, differ, visible, 100.0 * differ / visible, awayFromEdges);
        EXPECT_LT(differ, visible / 50);
        EXPECT_EQ(awayFromEdges, 0);
        // The light of the last object drawn is the one left in parameter 0: each object sets its own.
        GLfloat parameter[4];
        glext::glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, parameter);
        EXPECT_EQ(parameter[0], sceneObjects[3].objectSpaceLight.x);
        EXPECT_EQ(parameter[2], sceneObjects[3].objectSpaceLight.z);
        EXPECT_EQ(parameter[3], 1.0f);
    }
}

// The lighting program lights as fixed-function lighting does.
TEST_F(FrameTest, TheLightingProgramLooksLikeFixedFunctionLighting) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    std::vector<unsigned char> fixed(width * height * 4), program(width * height * 4);
    for (bool vertexProgram : {false, true}) {
        useVertexProgram = vertexProgram;
        DrawFrame();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, (vertexProgram ? program : fixed).data());
    }
    int compared = 0, close = 0, largest = 0;
    for (int y = 0; y < height - 100; ++y)  // below the overlay, whose third line differs
        for (int x = 0; x < width; ++x) {
            const unsigned char* a = &fixed[4 * (y * width + x)];
            const unsigned char* b = &program[4 * (y * width + x)];
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(a[c] - b[c]));
            compared++;
            close += difference <= 3;
            largest = std::max(largest, difference);
        }
    std::printf("colours within 3 levels on %.2f%% of pixels; largest difference %d\n",
                100.0 * close / compared, largest);
    EXPECT_GT(close, compared * 98 / 100);  // the rest: where the two paths' shadow edges differ
}

TEST_F(FrameTest, ZPassIsChosenOnlyForSpheresWhollyOutsideTheRegion) {
    // From the start position the light lies beyond the near plane; the side planes of the
    // region pass through the light and the near rectangle's edges.
    SetUpCameraView();
    PLANE_EQ planes[6];
    BuildNearPlaneVolume(planes);
    // A point on the far side of plane 0 by exactly d, for d = -1.1 and -1.0.
    const VEC3 onPlane = {lightPosition.x, lightPosition.y, lightPosition.z};
    for (float d : {-1.1f, -1.0f}) {
        VEC3 centre = {onPlane.x + planes[0].normal.x * d, onPlane.y + planes[0].normal.y * d,
                       onPlane.z + planes[0].normal.z * d};
        EXPECT_EQ(NeedsZFail(planes, centre, 1.05f), d > -1.05f) << d;
    }
    // Between the light and the near plane, inside the pyramid: always zFail.
    EXPECT_TRUE(NeedsZFail(planes, VEC3{0, 0, 6}, 1.05f));
    EXPECT_TRUE(NeedsZFail(planes, VEC3{0, 0, 10.5f}, 0.01f));
    // Behind the light, as seen from the camera: zPass.
    EXPECT_FALSE(NeedsZFail(planes, VEC3{0, 0, -3}, 1.3f));

    // A light between the eye and the near plane: the region is the short pyramid from the
    // light to the near rectangle, and only a torus reaching into it needs zFail.
    camera.pitch = 90;
    camera.distance = 3;  // the eye at (0, 3, 0), the near plane at y = 2
    lightPosition = VEC3{0, 2.5f, 0};
    SetUpCameraView();
    BuildNearPlaneVolume(planes);
    EXPECT_TRUE(NeedsZFail(planes, VEC3{0, 1.2f, 0.3f}, 1.05f));
    EXPECT_TRUE(NeedsZFail(planes, VEC3{0, 2.2f, 0}, 0.01f));
    EXPECT_FALSE(NeedsZFail(planes, VEC3{0, -1, 0}, 1.05f));
    EXPECT_FALSE(NeedsZFail(planes, VEC3{2, 0, 0}, 1.05f));
}

// The lit pass lights exactly the pixels whose count is 0; the others keep the ambient
// pass's colour. On the vertex-program path this also shows that all three passes put a
// surface at the same depth: a pixel the lit pass failed to reach would keep its ambient colour.
class LitPassTest : public DemoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LitPassTest, OnlyPixelsOutsideEveryVolumeAreLit) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    useVertexProgram = GetParam();
    std::vector<unsigned char> ambient(width * height * 4), frame(width * height * 4), stencil(width * height);
    ClearBuffers();
    SetUpCameraView();
    DrawAmbientPass();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, ambient.data());
    DrawFrame();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    EXPECT_EQ(glGetError(), GL_NO_ERROR);

    int shadowed = 0, lit = 0, brighter = 0, kept = 0;
    for (int y = 0; y < height - 100; ++y)  // below the overlay's lines
        for (int x = 0; x < width; ++x) {
            int i = y * width + x;
            const unsigned char* a = &ambient[4 * i];
            const unsigned char* f = &frame[4 * i];
            if (stencil[i] != 0) {
                shadowed++;
                kept += a[0] == f[0] && a[1] == f[1] && a[2] == f[2];
            } else {
                lit++;
                brighter += f[0] + f[1] + f[2] > a[0] + a[1] + a[2];
            }
        }
    EXPECT_GT(shadowed, 10000);
    EXPECT_EQ(kept, shadowed);
    EXPECT_GT(brighter, lit * 99 / 100);  // a few pixels: the light's sphere, unlit back faces
}

INSTANTIATE_TEST_SUITE_P(FrameTest, LitPassTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "VertexProgram" : "Cpu";
                         });
