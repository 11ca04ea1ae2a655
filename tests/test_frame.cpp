#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "shadow/debug_views.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "platform/platform.h"
#include "tools/shadow_reference.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const int width = windowWidth, height = windowHeight;

const PLACEMENT placements[] = {
    {"start", 0, 0, 0, 12, 0},
    {"far outside the room", 2000, 30, 20, 25, 0.5f},
    {"light high", 5200, -50, 35, 10, 4.5f},
    {"looking down on a low light", 9100, 120, 80, 6, -3},
    {"close to the light", 0, 0, 35, 3, 4.0f},
    {"light above the camera", 10500, 90, 30, 3, 4.5f},
    {"light below the camera", 0, 0, -40, 3, -4.5f},
    // Looking straight down from (0, 3, 0): the light half a unit above the eye.
    {"light behind the eye", 2600, 0, 90, 3, 4.5f},
    // The eye at (0, 1.5, 2.6) looking at the centre: the near plane passes through (0, 4, 0).
    {"light on the near plane", 4200, 0, 30, 3, 4.0f},
};

// Runs the frame's passes of a set, with the observer told of each.
void Render(FRAME_PASSES passes, PASS_OBSERVER* observer = nullptr) {
    FRAME_HOOKS hooks;
    hooks.passes = passes;
    hooks.observer = observer;
    RenderFrame(scene, technique, hooks);
}

// After the pass it is given, calls the function.
class AFTER_PASS : public PASS_OBSERVER {
public:
    AFTER_PASS(FRAME_PASS pass, std::function<void()> call) : pass(pass), call(std::move(call)) {}
    void BeforePass(FRAME_PASS) override {}
    void AfterPass(FRAME_PASS p) override {
        if (p == pass) call();
    }

private:
    FRAME_PASS pass;
    std::function<void()> call;
};

// Draws the frame up to and including the stencil pass and reads back depth and stencil.
void DrawUpToStencil(std::vector<float>& depth, std::vector<unsigned char>& stencil) {
    Render(PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL));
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
    const double tube[2] = {torusShapes[0].tubeRadius, torusShapes[1].tubeRadius};
    const double ring[2] = {torusShapes[0].ringRadius, torusShapes[1].ringRadius};
    const double deg = 3.141592653589793 / 180, tolerance = 0.015;
    const VEC3D light = {scene.lightPosition.x, scene.lightPosition.y, scene.lightPosition.z};
    VEC3D dir = {light.x - p.x, light.y - p.y, light.z - p.z};
    double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length < 1e-9) return RAY_LIT;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    double nearest = 1e9;  // the least signed distance from the segment to a torus surface
    for (int n = 0; n < 4; ++n) {
        const SCENE_OBJECT& object = scene.objects[n];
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
        model[i] = scene.camera.viewMatrix.entries[i];
        projection[i] = scene.projection.entries[i];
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
    BuildNearPlaneVolume(scene, planes);
    int count = 0;
    for (int n = 0; n < 4; ++n)
        count += !NeedsZFail(planes, scene.objects[n].position, casters[MeshIndexOf(n)].boundingRadius);
    return count;
}

// Visible pixels whose count differs between two stencil buffers: the counts themselves, as
// the counts view shows them, not only whether they are 0.
int Differing(const std::vector<float>& depth, const std::vector<unsigned char>& a,
              const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += depth[i] < 1.0f && a[i] != b[i];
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
            technique.zFail = zFail;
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

// Every technique, through every placement, draws without a GL error: the frame reports one in
// the run log, so a GL error on any path of any pass shows there.
TEST_F(FrameTest, EveryTechniqueDrawsWithoutAGLError) {
    int zPassVolumes = 0, zFailVolumes = 0;
    for (EXTRUSION extrusion : extrusions)
        for (bool zFail : {false, true})
            for (bool twoSided : {false, true})
                for (const PLACEMENT& p : placements) {
                    Place(p);
                    UseExtrusion(extrusion);
                    technique.zFail = zFail;
                    technique.twoSided = twoSided;
                    DrawFrame(scene, technique);
                    const int zPass = zFail ? 0 : ZPassObjects();
                    zPassVolumes += zPass;
                    zFailVolumes += 4 - zPass;
                }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
    // Both methods of counting were drawn on every path.
    EXPECT_GT(zPassVolumes, 0);
    EXPECT_GT(zFailVolumes, 0);
}

// zPass and zFail, one-sided and two-sided: four ways of counting the same volumes to the same
// numbers, on every extrusion path.
TEST_F(FrameTest, TheFourStencilSetUpsGiveTheSameCounts) {
    for (EXTRUSION extrusion : extrusions) {
        for (const PLACEMENT& p : placements) {
            SCOPED_TRACE(std::string(p.name) + ", " + ExtrusionName(extrusion));
            Place(p);
            UseExtrusion(extrusion);
            std::vector<float> depth;
            std::vector<unsigned char> masks[4];
            for (int setUp = 0; setUp < 4; ++setUp) {
                technique.zFail = setUp < 2;
                technique.twoSided = setUp % 2 == 1;
                DrawUpToStencil(depth, masks[setUp]);
            }
            // Saturating and wrapping counts differ only where a count ends below 0. The program's
            // volume leaves one such pixel on a torus's outline "light above the camera".
            const int belowZero = extrusion == EXTRUSION_VERTEX_PROGRAM ? 2 : 0;
            EXPECT_LE(Differing(depth, masks[0], masks[1]), belowZero) << "zFail: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[2], masks[3]), belowZero) << "zPass: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[0], masks[2]), width * height / 5000) << "zFail against zPass";
        }
    }
}

// A broken stencil pass: the counts wiped in a patch in the middle of a shadow on a wall. The
// tour's comparison with the ray-cast reference finds every pixel of the patch lit in a shadow
// on a wall, and nothing else.
TEST_F(FrameTest, AWipedPatchOfStencilIsCaughtPixelForPixel) {
    const PLACEMENT streak = {"the floor's shadow", 4155, 88.8, -64.1, 9.35f, -2.09f};
    // RGB rows from the top, as the tour reads them.
    auto read = [&](std::vector<unsigned char>* rgb) {
        std::vector<unsigned char> bottomUp(size_t(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        rgb->resize(bottomUp.size());
        for (int y = 0; y < height; ++y)
            std::copy_n(&bottomUp[size_t(height - 1 - y) * width * 3], width * 3, &(*rgb)[size_t(y) * width * 3]);
    };
    // The frame, with the stencil cleared in a patch (x, y from the top left) after the
    // stencil pass when one is given.
    auto draw = [&](const int* patch, std::vector<unsigned char>* rgb) {
        AFTER_PASS wipe(PASS_STENCIL, [&] {
            if (!patch) return;
            glEnable(GL_SCISSOR_TEST);
            glScissor(patch[0], height - patch[1] - patch[3], patch[2], patch[3]);
            glClear(GL_STENCIL_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        });
        Render(FramePasses(technique), &wipe);
        read(rgb);
    };
    Place(streak);
    std::vector<unsigned char> frame, floor, ambient, broken;
    draw(nullptr, &frame);
    Render(UnshadowedPasses(technique));
    read(&floor);
    Render(ShadowedPasses(technique));
    read(&ambient);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    SHADOW_REFERENCE reference;
    reference.Cast(ReferenceSceneOf(scene));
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

// The vertex program extrudes whole faces of the shadow mesh, by the side of each face's plane
// the light is on, and the geometry shader makes the CPU path's own test on every face: both
// give the CPU path's volume, and the shadows are the same on every pixel of the room. A face
// within rounding of the CPU path's 0.01 (for the program, within the 0.01) may go the other
// way: the pixels whose shadow it decides (the ray cast calls them either way) may differ, and
// a pixel or two on a torus's outline, where the faces meet edge-on to the eye.
TEST_F(FrameTest, TheGpuPathsShadowsAreTheCpuPathsShadows) {
    for (const PLACEMENT& p : placements) {
        Place(p);
        std::vector<float> depth;
        std::vector<unsigned char> cpu, gpu;
        technique.zFail = true;
        technique.twoSided = false;
        UseExtrusion(EXTRUSION_CPU);
        DrawUpToStencil(depth, cpu);
        SHADOW_REFERENCE reference;
        reference.Cast(ReferenceSceneOf(scene));
        for (EXTRUSION extrusion : {EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER}) {
            SCOPED_TRACE(std::string(p.name) + ", " + ExtrusionName(extrusion));
            UseExtrusion(extrusion);
            DrawUpToStencil(depth, gpu);
            int onRoom = 0, onTori = 0, tori = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int i = y * width + x;  // stencil rows run from the bottom, the reference's from the top
                    const REFERENCE_PIXEL& ray = reference.pixels[size_t(height - 1 - y) * width + x];
                    const unsigned char surface = ray.surface;
                    tori += surface < SURFACE_ROOM;
                    if ((cpu[i] != 0) == (gpu[i] != 0)) continue;
                    onRoom += surface == SURFACE_ROOM && ray.shade != SHADE_EITHER;
                    onTori += surface < SURFACE_ROOM && ray.shade != SHADE_EITHER;
                }
            std::printf("%-24s %-15s lit/shadow differs on %d room pixels and %d of %d torus pixels\n", p.name,
                        ExtrusionName(extrusion), onRoom, onTori, tori);
            EXPECT_EQ(onRoom, 0);
            EXPECT_LE(onTori, tori / 1000);
        }
        // The light of the last object drawn is the one left in parameter 0: each object sets its own.
        GLfloat parameter[4];
        glext::glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, parameter);
        EXPECT_EQ(parameter[0], scene.objects[3].objectSpaceLight.x);
        EXPECT_EQ(parameter[2], scene.objects[3].objectSpaceLight.z);
        EXPECT_EQ(parameter[3], 1.0f);
    }
}

// glPopAttrib leaves a GLSL program bound: a stencil pass, or a volumes view, that left the
// geometry shader's program bound would send the lit pass's scene through it. After either,
// with the counts wiped, the lit pass draws what it draws over the ambient pass alone.
TEST_F(FrameTest, TheGeometryShaderIsUnboundAfterEveryPassThatBindsIt) {
    Place(placements[4]);  // inside the room, which covers every pixel
    UseExtrusion(EXTRUSION_GEOMETRY_SHADER);
    std::vector<unsigned char> pictures[3];
    const FRAME_PASSES between[3] = {0, PassBit(PASS_STENCIL), PassBit(PASS_DEBUG_VIEW)};
    for (int step = 0; step < 3; ++step) {
        technique.view = step == 2 ? DEBUG_VIEW_VOLUMES : DEBUG_VIEW_OFF;
        AFTER_PASS look(step == 2 ? PASS_DEBUG_VIEW : PASS_STENCIL, [&] {
            GLint program = -1;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            EXPECT_EQ(program, 0) << "step " << step;
            glClear(GL_STENCIL_BUFFER_BIT);
        });
        // The debug view comes after the lit pass: the next frame's passes follow it.
        Render(PassBit(PASS_AMBIENT) | between[step] | PassBit(PASS_LIT), &look);
        if (step == 2) Render(PassBit(PASS_AMBIENT) | PassBit(PASS_LIT));
        pictures[step].resize(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pictures[step].data());
    }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
    size_t torusPixels = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4) torusPixels += pictures[0][i] > pictures[0][i + 2];
    EXPECT_GT(torusPixels, 5000u);  // lit tori, drawn by the lit pass
    // The lit pass draws every visible surface again, over the view's tints too.
    EXPECT_TRUE(pictures[1] == pictures[0]) << "after the stencil pass";
    EXPECT_TRUE(pictures[2] == pictures[0]) << "after the volumes view";
}

// The hybrid extrusion draws the CPU path's volumes over corners of its own, with fixed-function
// lighting in the scene's passes: the same counts and the same picture, to the bit, every way
// of counting, wherever the frame stands.
TEST_F(FrameTest, TheHybridPathDrawsTheCpuPathsFrame) {
    ASSERT_TRUE(hybridAvailable);
    std::vector<float> depth;
    std::vector<unsigned char> stencil[2], picture[2];
    int shadowed = 0;
    for (const PLACEMENT& p : placements)
        for (int setUp = 0; setUp < 4; ++setUp) {
            SCOPED_TRACE(std::string(p.name) + ", set-up " + std::to_string(setUp));
            Place(p);
            technique.zFail = setUp < 2;
            technique.twoSided = setUp % 2 == 1;
            for (int path = 0; path < 2; ++path) {
                UseExtrusion(path == 0 ? EXTRUSION_CPU : EXTRUSION_HYBRID);
                DrawUpToStencil(depth, stencil[path]);
                Render(additivePasses);
                picture[path].resize(size_t(width) * height * 4);
                glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture[path].data());
            }
            EXPECT_TRUE(stencil[1] == stencil[0]);
            EXPECT_TRUE(picture[1] == picture[0]);
            shadowed += int(std::count_if(stencil[0].begin(), stencil[0].end(), [](unsigned char c) { return c != 0; }));
        }
    EXPECT_GT(shadowed, width * height);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// One-sided stencil draws each volume twice. Where transform feedback is offered, the geometry
// shader runs for the first draw alone, which keeps what it emits, and the second draws that:
// the counts are those of the shader run for both draws, every pixel, zPass and zFail (the kept
// caps among them), wherever the frame stands. Two-sided stencil draws each volume once and
// keeps nothing.
TEST_F(FrameTest, TheGeometryShadersKeptVolumeCountsAsTheShaderDrawnTwice) {
    ASSERT_TRUE(geometryShaderCaptureOn);
    auto get = [](const char* name) { return PlatformGetProcAddress(name); };
    auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(get("glGenQueries"));
    auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(get("glBeginQuery"));
    auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(get("glEndQuery"));
    auto queryResult = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(get("glGetQueryObjectuiv"));
    GLuint query = 0;
    genQueries(1, &query);
    UseExtrusion(EXTRUSION_GEOMETRY_SHADER);
    std::vector<float> depth;
    std::vector<unsigned char> kept, again;
    int shadowed = 0;
    for (const PLACEMENT& p : placements)
        for (int setUp = 0; setUp < 4; ++setUp) {
            SCOPED_TRACE(std::string(p.name) + ", set-up " + std::to_string(setUp));
            Place(p);
            technique.zFail = setUp < 2;
            technique.twoSided = setUp % 2 == 1;
            beginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
            DrawUpToStencil(depth, kept);
            endQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
            GLuint written = 0;
            queryResult(query, GL_QUERY_RESULT, &written);
            geometryShaderCaptureOn = false;
            DrawUpToStencil(depth, again);
            geometryShaderCaptureOn = true;
            EXPECT_TRUE(kept == again);
            // What the shader emits for one draw of each volume: two triangles a silhouette
            // edge, and with zFail a cap a face.
            SetUpCameraView(scene);
            PLANE_EQ planes[6];
            BuildNearPlaneVolume(scene, planes);
            GLuint emitted = 0;
            for (const SCENE_OBJECT& object : scene.objects) {
                object.caster->ComputeClassicVolume(object.objectSpaceLight);
                emitted += object.caster->volumeSideIndices / 2;
                if (CountsWithZFail(technique, planes, object)) emitted += GLuint(object.caster->facePlanes.size());
            }
            EXPECT_EQ(written, technique.twoSided ? 0u : emitted);
            shadowed += int(std::count_if(kept.begin(), kept.end(), [](unsigned char c) { return c != 0; }));
        }
    EXPECT_GT(shadowed, width * height);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// The lighting program lights as fixed-function lighting does.
TEST_F(FrameTest, TheLightingProgramLooksLikeFixedFunctionLighting) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    std::vector<unsigned char> fixed(width * height * 4), program(width * height * 4);
    for (bool vertexProgram : {false, true}) {
        technique.extrusion = vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
        DrawFrame(scene, technique);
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
    SetUpCameraView(scene);
    PLANE_EQ planes[6];
    BuildNearPlaneVolume(scene, planes);
    // A point on the far side of plane 0 by exactly d, for d = -1.1 and -1.0.
    const VEC3 onPlane = {scene.lightPosition.x, scene.lightPosition.y, scene.lightPosition.z};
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

    // Looking straight down from (0, 3, 0), the near plane at y = 2, the light on the axis:
    // - between the eye and the near plane, the region is the short pyramid from the light to
    //   the near rectangle;
    // - behind the eye, the pyramid runs from the light through the eye to the rectangle, and a
    //   torus anywhere in it, even behind the eye, casts its volume across the rectangle;
    // - on the near plane (or a rounding error to either side of it), the region is flat: a
    //   torus that reaches the near plane needs zFail, one wholly beyond it never does.
    scene.camera.pitch = 90;
    scene.camera.distance = 3;
    struct Case {
        const char* label;
        float lightY;
        VEC3 centre;
        float radius;
        bool zFail;
    };
    const Case cases[] = {
        {"light before the near plane", 2.5f, {0, 1.2f, 0.3f}, 1.05f, true},
        {"light before the near plane", 2.5f, {0, 2.2f, 0}, 0.01f, true},
        {"light before the near plane", 2.5f, {0, -1, 0}, 1.05f, false},
        {"light before the near plane", 2.5f, {2, 0, 0}, 1.05f, false},
        {"light behind the eye", 4, {0, 1.5f, 0}, 1.05f, true},    // reaching the near plane
        {"light behind the eye", 4, {0, 2.5f, 0.05f}, 0.01f, true}, // between the eye and the near plane
        {"light behind the eye", 4, {0, 3.5f, 0.1f}, 0.01f, true},  // between the light and the eye
        {"light behind the eye", 4, {0, 4.5f, 0}, 0.01f, false},    // behind the light
        {"light behind the eye", 4, {0, -1, 0}, 1.05f, false},      // beyond the near plane
        {"light behind the eye", 4, {1.6f, 3, 0}, 1.05f, false},    // beside the pyramid
        {"light on the near plane", 2, {0, 1.5f, 0}, 1.05f, true},
        {"light on the near plane", 2, {0.2f, 2, 0.3f}, 0.01f, true},
        {"light on the near plane", 2, {0, -1, 0}, 1.05f, false},
        {"light on the near plane", 2, {1, 0.5f, 0}, 1.05f, false},
        {"a hair before the near plane", 2 - 1e-5f, {0, 1.5f, 0}, 1.05f, true},
        {"a hair before the near plane", 2 - 1e-5f, {0, -1, 0}, 1.05f, false},
        {"a hair beyond the near plane", 2 + 1e-5f, {0, 1.5f, 0}, 1.05f, true},
        {"a hair beyond the near plane", 2 + 1e-5f, {0, -1, 0}, 1.05f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", torus at y = " + std::to_string(c.centre.y));
        scene.lightPosition = VEC3{0, c.lightY, 0};
        SetUpCameraView(scene);
        BuildNearPlaneVolume(scene, planes);
        EXPECT_EQ(NeedsZFail(planes, c.centre, c.radius), c.zFail);
    }
}

namespace {

// The pure white pixels in the rows of the overlay's second line, white being its colour alone.
std::vector<bool> WhiteCaptionPixels() {
    std::vector<unsigned char> pixels(width * 60 * 4);
    glReadPixels(0, height - 80, width, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<bool> white(width * 60);
    for (size_t i = 0; i < white.size(); ++i)
        white[i] = pixels[4 * i] == 255 && pixels[4 * i + 1] == 255 && pixels[4 * i + 2] == 255;
    return white;
}

}  // namespace

// The second line names the counting method in use: the frame's line is the method's caption
// printed on its own.
TEST_F(FrameTest, TheOverlayNamesTheMethodInUse) {
    const char* const captions[2] = {"\"zPass\" algorithm with non-capped volumes, where possible",
                                     "\"zFail\" algorithm with capped, infinite shadow volumes"};
    std::vector<bool> alone[2], drawn[2];
    for (int zFail = 0; zFail < 2; ++zFail) {
        ClearBuffers();
        appWindow.BeginOverlay();
        glColor4f(1, 1, 1, 1);
        appWindow.PrintAt(0, 48, "%s", captions[zFail]);
        appWindow.EndOverlay();
        alone[zFail] = WhiteCaptionPixels();
        technique.zFail = zFail == 1;
        DrawFrame(scene, technique);
        drawn[zFail] = WhiteCaptionPixels();
    }
    EXPECT_GT(std::count(alone[0].begin(), alone[0].end(), true), 500);
    EXPECT_TRUE(alone[0] != alone[1]);
    EXPECT_TRUE(drawn[0] == alone[0]) << "zPass";
    EXPECT_TRUE(drawn[1] == alone[1]) << "zFail";
}

// The lit pass lights exactly the pixels whose count is 0; the others keep the ambient
// pass's colour. On the vertex-program path this also shows that all three passes put a
// surface at the same depth: a pixel the lit pass failed to reach would keep its ambient colour.
class LitPassTest : public DemoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LitPassTest, OnlyPixelsOutsideEveryVolumeAreLit) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    technique.extrusion = GetParam() ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
    std::vector<unsigned char> ambient(width * height * 4), frame(width * height * 4), stencil(width * height);
    Render(PassBit(PASS_AMBIENT));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, ambient.data());
    DrawFrame(scene, technique);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});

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

// How dark a shadow is, and how bright the light: every visible point of the room has the
// colour that fixed-function lighting gives the room's material (0.2, 0.2, 1) under the pass's
// light, with GL's default scene ambient of 0.2 and no attenuation. In shadow that is the
// ambient pass's light, a fifth of the light's colour for ambient and diffuse; elsewhere the
// lit pass's, the same ambient and the full light's colour for diffuse. The room has no
// specular colour.
TEST_P(LitPassTest, TheRoomHasTheFixedFunctionColourInShadowAndInLight) {
    HeadlessSetMilliseconds(3000);
    scene.lightPosition.y = 1.5f;
    AdvanceScene();
    scene.camera.pitch = 25;
    technique.extrusion = GetParam() ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
    DrawFrame(scene, technique);
    std::vector<unsigned char> frame(width * height * 4), stencil(width * height);
    std::vector<float> depth(width * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());

    GLdouble model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = scene.camera.viewMatrix.entries[i];
        projection[i] = scene.projection.entries[i];
    }
    const GLint viewport[4] = {0, 0, width, height};
    const double material[3] = {0.2, 0.2, 1}, sceneAmbient = 0.2, light = 2.0 / 3;
    int checked[2] = {}, off[2] = {}, largest = 0;
    for (int y = 0; y < height - 100; ++y)  // below the overlay's lines
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            if (depth[i] >= 1.0f) continue;
            double p[3];
            gluUnProject(x + 0.5, y + 0.5, depth[i], model, projection, viewport, &p[0], &p[1], &p[2]);
            // On exactly one wall, away from its edges: the wall's inward normal.
            double normal[3] = {};
            int walls = 0;
            for (int axis = 0; axis < 3; ++axis)
                if (std::fabs(std::fabs(p[axis]) - 5) < 0.02) {
                    normal[axis] = p[axis] > 0 ? -1 : 1;
                    walls++;
                } else if (std::fabs(p[axis]) > 4.9) {
                    walls = 2;
                }
            if (walls != 1) continue;
            const double toLight[3] = {scene.lightPosition.x - p[0], scene.lightPosition.y - p[1], scene.lightPosition.z - p[2]};
            const double distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
            const double facing = std::max(0.0, (normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]) / distance);
            const bool shadowed = stencil[i] != 0;
            const double diffuse = shadowed ? light / 5 : light;
            for (int c = 0; c < 3; ++c) {
                const double expected = std::min(1.0, material[c] * (sceneAmbient + light / 5 + diffuse * facing)) * 255;
                const int difference = static_cast<int>(std::lround(std::fabs(frame[4 * i + c] - expected)));
                largest = std::max(largest, difference);
                off[shadowed] += difference > 3;
            }
            checked[shadowed]++;
        }
    std::printf("room pixels: %d lit, %d shadowed; channels off by more than 3 levels: %d lit, %d shadowed; largest %d\n",
                checked[0], checked[1], off[0], off[1], largest);
    EXPECT_GT(checked[0], 50000);
    EXPECT_GT(checked[1], 5000);
    EXPECT_LE(off[0], checked[0] / 1000);
    EXPECT_LE(off[1], checked[1] / 1000);
}

INSTANTIATE_TEST_SUITE_P(FrameTest, LitPassTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "VertexProgram" : "Cpu";
                         });

// The two lighting methods agree on where the shadows are: the modulative frame darkens exactly
// the pixels whose count is not 0, and those are the pixels the additive frame leaves at the
// ambient colour wherever ambient and full light differ.
TEST_F(FrameTest, ModulativeLightingDarkensExactlyTheAdditiveFramesShadows) {
    auto read = [](std::vector<unsigned char>& colour, std::vector<unsigned char>* stencil) {
        colour.resize(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
        if (!stencil) return;
        stencil->resize(width * height);
        glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil->data());
    };
    auto pixel = [](const std::vector<unsigned char>& colour, int i) {
        return std::vector<unsigned char>(colour.begin() + 4 * i, colour.begin() + 4 * i + 3);
    };
    int darkened = 0;
    for (bool vertexProgram : {false, true})
        for (const PLACEMENT& p : placements) {
            SCOPED_TRACE(std::string(p.name) + (vertexProgram ? ", vertex program" : ", CPU"));
            Place(p);
            technique.extrusion = vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
            technique.zFail = true;
            technique.twoSided = vertexProgram;
            std::vector<unsigned char> additive, ambient, lit, modulative, fullLight, counts[2];
            for (bool method : {false, true}) {
                Render(method ? modulativePasses : additivePasses);
                read(method ? modulative : additive, &counts[method]);
            }
            Render(PassBit(PASS_FULL_LIGHT));
            read(fullLight, nullptr);
            Render(PassBit(PASS_AMBIENT));
            read(ambient, nullptr);
            Render(PassBit(PASS_AMBIENT) | PassBit(PASS_LIT));  // no count: lit everywhere
            read(lit, nullptr);
            technique.modulative = false;

            EXPECT_TRUE(counts[0] == counts[1]) << "the same counts";
            int wrongDarkening = 0, disagree = 0;
            for (int i = 0; i < width * height; ++i) {
                const bool shadowed = counts[0][i] != 0;
                const bool isDarkened = pixel(modulative, i) != pixel(fullLight, i);
                darkened += isDarkened;
                // Black stays black however it is darkened.
                const bool black = pixel(fullLight, i) == std::vector<unsigned char>(3, 0);
                wrongDarkening += !black && isDarkened != shadowed;
                if (pixel(ambient, i) != pixel(lit, i))
                    disagree += (pixel(additive, i) != pixel(lit, i)) != isDarkened;
            }
            EXPECT_EQ(wrongDarkening, 0);
            EXPECT_EQ(disagree, 0);
        }
    EXPECT_GT(darkened, width * height / 10);
}

// M toggles the lighting method once per key-down message; the modulative frame names it on a
// line of its own, in cyan, which the additive frame does not print.
TEST_F(FrameTest, MTogglesTheLightingMethodAndTheOverlayNamesModulativeLighting) {
    auto cyanPixels = [] {
        std::vector<unsigned char> pixels(width * 30 * 4);
        glReadPixels(0, height - 135, width, 30, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int cyan = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            cyan += pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
        return cyan;
    };
    EXPECT_FALSE(technique.modulative);
    DrawFrame(scene, technique);
    EXPECT_EQ(cyanPixels(), 0);
    appWindow.keys[unsigned('M')] = true;
    AdvanceScene();
    EXPECT_TRUE(technique.modulative);
    EXPECT_FALSE(appWindow.keys[unsigned('M')]);
    AdvanceScene();  // no new key-down: no toggle
    EXPECT_TRUE(technique.modulative);
    DrawFrame(scene, technique);
    EXPECT_GT(cyanPixels(), 300);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
    appWindow.keys[unsigned('M')] = true;
    AdvanceScene();
    EXPECT_FALSE(technique.modulative) << "a second press toggles back";
}

// Whether or not the colour clear is skipped, no pixel of the frame before survives: a view
// through the room and views past it, after a frame of another colour.
TEST_F(FrameTest, NoPixelOfTheFrameBeforeSurvives) {
    int bare = 0;
    for (const PLACEMENT& p : placements) {
        SCOPED_TRACE(p.name);
        Place(p);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        DrawFrame(scene, technique);
        std::vector<unsigned char> pixels(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int magenta = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            magenta += pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255;
            bare += pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0;
        }
        EXPECT_EQ(magenta, 0);
    }
    EXPECT_GT(bare, 0) << "no placement saw past the room";
}

namespace {

struct FRAME_PIXELS {
    std::vector<unsigned char> colour, stencil;
};

FRAME_PIXELS ReadFrame() {
    FRAME_PIXELS frame;
    frame.colour.resize(size_t(width) * height * 4);
    frame.stencil.resize(size_t(width) * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.colour.data());
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, frame.stencil.data());
    return frame;
}

// Every call an observer is given, in order: the pass, and whether it came after it.
class CALL_RECORD : public PASS_OBSERVER {
public:
    void BeforePass(FRAME_PASS pass) override { calls.push_back({pass, false}); }
    void AfterPass(FRAME_PASS pass) override { calls.push_back({pass, true}); }
    std::vector<std::pair<FRAME_PASS, bool>> calls;
};

}  // namespace

// Offscreen the frame is single-buffered: DrawFrame's picture is still there after the swap.
TEST_F(FrameTest, TheFramesPassesNamedDrawDrawFramesPicture) {
    Place(placements[2]);
    for (bool modulative : {false, true})
        for (DEBUG_VIEW view : {DEBUG_VIEW_OFF, DEBUG_VIEW_VOLUMES, DEBUG_VIEW_COUNTS}) {
            SCOPED_TRACE(std::string(modulative ? "modulative" : "additive") + " " + std::to_string(view));
            technique.modulative = modulative;
            technique.view = view;
            DrawFrame(scene, technique);
            const FRAME_PIXELS drawn = ReadFrame();
            Render(FramePasses(technique));
            const FRAME_PIXELS rendered = ReadFrame();
            EXPECT_TRUE(drawn.colour == rendered.colour);
            EXPECT_TRUE(drawn.stencil == rendered.stencil);
        }
    technique.modulative = false;
    technique.view = DEBUG_VIEW_OFF;
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// A pass left out changes the pixels it draws and no others: against the whole frame, in the
// whole frame's shadow (count not 0) and out of it, below the overlay.
TEST_F(FrameTest, APassLeftOutChangesWhatItDraws) {
    struct Case {
        const char* label;
        bool modulative;
        FRAME_PASSES leftOut;
        bool sameInShadow, sameOutside;
    };
    const Case cases[] = {
        {"additive without the stencil pass: the floor, lit everywhere", false, PassBit(PASS_STENCIL), false, true},
        {"additive, the ambient pass alone: every pixel in shadow", false, PassBit(PASS_STENCIL) | PassBit(PASS_LIT),
         true, false},
        {"modulative without the stencil pass: darkened everywhere", true, PassBit(PASS_STENCIL), true, false},
        {"modulative without the darkening: the floor", true, PassBit(PASS_DARKENING), false, true},
    };
    Place(placements[2]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        technique.modulative = c.modulative;
        Render(FramePasses(technique));
        const FRAME_PIXELS whole = ReadFrame();
        Render(FramePasses(technique) & ~c.leftOut);
        const FRAME_PIXELS part = ReadFrame();
        int inShadow = 0, outside = 0, changedInShadow = 0, changedOutside = 0;
        for (int i = 0; i < width * (height - 140); ++i) {
            const bool changed = !std::equal(&whole.colour[4 * i], &whole.colour[4 * i] + 3, &part.colour[4 * i]);
            if (whole.stencil[i] != 0) {
                ++inShadow;
                changedInShadow += changed;
            } else {
                ++outside;
                changedOutside += changed;
            }
        }
        ASSERT_GT(inShadow, width * height / 20);
        ASSERT_GT(outside, width * height / 20);
        if (c.sameInShadow)
            EXPECT_EQ(changedInShadow, 0);
        else
            EXPECT_GT(changedInShadow, inShadow / 2);
        if (c.sameOutside)
            EXPECT_EQ(changedOutside, 0);
        else
            EXPECT_GT(changedOutside, outside / 2);
    }
    technique.modulative = false;
}

// The observer is told of every pass drawn, before and after it, in frame order, and of no
// other: a frame of each method with a debug view, and a set of passes with gaps.
TEST_F(FrameTest, TheObserverIsCalledAroundEveryPassDrawnInFrameOrder) {
    struct Case {
        bool modulative;
        DEBUG_VIEW view;
        FRAME_PASSES passes;  // 0: the frame's own
        std::vector<FRAME_PASS> drawn;
    };
    const Case cases[] = {
        {false, DEBUG_VIEW_COUNTS, 0,
         {PASS_AMBIENT, PASS_STENCIL, PASS_LIT, PASS_DEBUG_VIEW, PASS_LIGHT_SPHERE, PASS_OVERLAY}},
        {true, DEBUG_VIEW_SILHOUETTES, 0,
         {PASS_FULL_LIGHT, PASS_STENCIL, PASS_DARKENING, PASS_DEBUG_VIEW, PASS_LIGHT_SPHERE, PASS_OVERLAY}},
        {false, DEBUG_VIEW_OFF, 0, {PASS_AMBIENT, PASS_STENCIL, PASS_LIT, PASS_LIGHT_SPHERE, PASS_OVERLAY}},
        {false, DEBUG_VIEW_OFF, PassBit(PASS_OVERLAY) | PassBit(PASS_STENCIL) | PassBit(PASS_AMBIENT),
         {PASS_AMBIENT, PASS_STENCIL, PASS_OVERLAY}},
    };
    Place(placements[0]);
    for (const Case& c : cases) {
        technique.modulative = c.modulative;
        technique.view = c.view;
        CALL_RECORD record;
        Render(c.passes ? c.passes : FramePasses(technique), &record);
        std::vector<std::pair<FRAME_PASS, bool>> expected;
        for (FRAME_PASS pass : c.drawn) {
            expected.push_back({pass, false});
            expected.push_back({pass, true});
        }
        EXPECT_EQ(record.calls, expected) << c.drawn.size() << " passes";
    }
    technique.modulative = false;
    technique.view = DEBUG_VIEW_OFF;
}

// Where the room fills the view the frame clears only what it draws over, so the window around
// a frame in a window forced to another size is never drawn: what a frame drawn while the size
// was changing left there must not stay once the window has its new size.
TEST_F(FrameTest, NothingStaleStaysAroundTheFrameAfterTheWindowChangesSize) {
    Place(placements[0]);
    // Larger than the frame: the frame is centred, and the buffer's bottom and left edges lie
    // outside it.
    HeadlessSetClientArea(true, 700, 520);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(appWindow.PumpMessages());
        DrawFrame(scene, technique);
    }
    ASSERT_EQ(appWindow.frameLeft, 30);
    // A frame drawn before the pump saw the window change: its pixels all over the buffer.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    HeadlessSetClientArea(true, 704, 520);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(appWindow.PumpMessages());
        DrawFrame(scene, technique);
    }
    ASSERT_EQ(appWindow.frameLeft, 32);
    // The bottom-left block outside the frame, read back: black, as the window shows it.
    std::vector<unsigned char> outside(32 * 20 * 4);
    glReadPixels(0, 0, 32, 20, GL_RGBA, GL_UNSIGNED_BYTE, outside.data());
    EXPECT_EQ(std::count(outside.begin(), outside.end(), 0), static_cast<long>(outside.size()));
    HeadlessSetClientArea(true, appWindow.width, appWindow.height);
}

// In a GL capture every pass the frame runs is a debug group of its name: the driver's debug
// output reports each group pushed, in frame order, and the buffers carry their casters' names.
TEST_F(FrameTest, EveryPassIsADebugGroupOfItsName) {
    if (!hasKhrDebug) GTEST_SKIP() << "the driver offers no GL_KHR_debug";
    auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(PlatformGetProcAddress("glDebugMessageCallback"));
    auto getLabel = reinterpret_cast<PFNGLGETOBJECTLABELPROC>(PlatformGetProcAddress("glGetObjectLabel"));
    ASSERT_TRUE(callback && getLabel);
    static std::vector<std::string> pushed;
    pushed.clear();
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback([](GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
        if (type == GL_DEBUG_TYPE_PUSH_GROUP) pushed.push_back(message);
    }, nullptr);
    Place(placements[0]);
    technique.modulative = false;
    technique.view = DEBUG_VIEW_COUNTS;
    RenderFrame(scene, technique);
    callback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
    EXPECT_EQ(pushed, (std::vector<std::string>{"ambient", "stencil", "lit", "debug view", "light sphere", "overlay"}));

    GLint buffer = 0;
    casters[1].drawn.vertexBuffer.Bind();
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    UnbindStaticBuffers();
    char label[64] = {};
    getLabel(GL_BUFFER, static_cast<GLuint>(buffer), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "caster 1 vertices");
}
