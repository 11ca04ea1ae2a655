#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "shadow/debug_views.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "shadow/renderer.h"
#include "platform/platform.h"
#include "tools/shadow_reference.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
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

// Draws the frame up to and including the stencil pass and reads back the counts.
std::vector<unsigned char> CountsOfTheStencilPass() {
    Render(PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL));
    return ReadStencil();
}

struct COMPARISON {
    int visible = 0;   // pixels of the room or the tori, by the reference
    int shadowed = 0;  // ... that it shadows
    int either = 0;    // ... where it lets either shade stand
    int compared = 0;  // pixels compared, away from the reference's edges
    int disagree = 0;  // ... where the stencil count (0 or not) says otherwise
};

// The shadows the frame counted (stencil not 0) against the reference's rays from every point of
// the room and the tori towards the light, through the very triangles of the tori's meshes.
COMPARISON CompareWithTheReference(const std::vector<unsigned char>& stencil) {
    const SHADOW_REFERENCE reference = CastReference(ReferenceSceneOf(scene));
    COMPARISON result;
    for (const REFERENCE_PIXEL& p : reference.pixels) {
        if (p.surface > SURFACE_ROOM) continue;
        result.visible++;
        result.shadowed += p.shade[0] == SHADE_SHADOW;
        result.either += p.shade[0] == SHADE_EITHER;
    }
    std::vector<int> shadows(stencil.size(), 0);
    AddReferenceShadows(reference, COMPARE_ROOM_AND_TORI, shadows);
    for (size_t i = 0; i < stencil.size(); ++i) {
        if (shadows[i] < 0) continue;
        result.compared++;
        result.disagree += (stencil[i] != 0) != (shadows[i] > 0);
    }
    return result;
}

// The world points that the pixels read back show, under the frame's view and projection.
class WORLD_POINTS {
public:
    WORLD_POINTS() {
        for (int i = 0; i < 16; ++i) {
            model[i] = scene.camera.viewMatrix.entries[i];
            projection[i] = scene.projection.entries[i];
        }
    }
    // The point at the centre of pixel (x, y), rows from the bottom, at the depth read there.
    void At(int x, int y, float depth, double p[3]) const {
        const GLint viewport[4] = {0, 0, width, height};
        gluUnProject(x + 0.5, y + 0.5, depth, model, projection, viewport, &p[0], &p[1], &p[2]);
    }

private:
    GLdouble model[16], projection[16];
};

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

// The shadows drawn are the shadows there are: every point of the room or a torus whose stencil
// count is not 0 is one that the tour's reference finds hidden from the light by a torus's
// triangles, and the other way round, but for a thin band along the reference's edges.
TEST_F(FrameTest, ShadowsMatchTheReferencesRaysToTheLight) {
    int zPassChosen = 0;
    for (const PLACEMENT& p : placements) {
        for (bool zFail : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (zFail ? ", zFail" : ", zPass where possible"));
            Place(p);
            technique.zFail = zFail;
            const std::vector<unsigned char> stencil = CountsOfTheStencilPass();
            if (!zFail) zPassChosen += ZPassObjects();
            const COMPARISON c = CompareWithTheReference(stencil);
            std::printf("%-24s %-6s visible %6d shadowed %6d either %5d (%.2f%%) compared %6d disagree %d\n", p.name,
                        zFail ? "zFail" : "zPass", c.visible, c.shadowed, c.either, 100.0 * c.either / c.visible,
                        c.compared, c.disagree);
            EXPECT_GT(c.visible, width * height / 4);
            EXPECT_GT(c.shadowed, c.visible / 50) << "no shadow to speak of";
            EXPECT_LT(c.either, c.visible / 20);
            EXPECT_GT(c.compared, c.visible / 2);
            EXPECT_EQ(c.disagree, 0);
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
            std::vector<unsigned char> masks[4];
            for (int setUp = 0; setUp < 4; ++setUp) {
                technique.zFail = setUp < 2;
                technique.twoSided = setUp % 2 == 1;
                masks[setUp] = CountsOfTheStencilPass();
            }
            const std::vector<float> depth = ReadDepth();
            // Saturating and wrapping counts differ only where a count ends below 0. The program's
            // volume leaves one such pixel on a torus's outline "light above the camera".
            const int belowZero = extrusion == EXTRUSION_VERTEX_PROGRAM ? 2 : 0;
            EXPECT_LE(Differing(depth, masks[0], masks[1]), belowZero) << "zFail: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[2], masks[3]), belowZero) << "zPass: one- and two-sided";
            EXPECT_LE(Differing(depth, masks[0], masks[2]), width * height / 5000) << "zFail against zPass";
        }
    }
}

namespace {

// A rectangle of pixels, x and y from the top left.
struct PATCH {
    int x = -1, y = -1, w = 0, h = 0;
    bool Holds(int u, int v) const { return u >= x && u < x + w && v >= y && v < y + h; }
};

// The frame as the tour reads it, with the stencil cleared in the patch after the stencil pass
// where a patch is given.
std::vector<unsigned char> FrameWithStencilWiped(const PATCH* patch) {
    AFTER_PASS wipe(PASS_STENCIL, [&] {
        if (!patch) return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(patch->x, height - patch->y - patch->h, patch->w, patch->h);
        glClear(GL_STENCIL_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    });
    Render(FramePasses(technique), &wipe);
    return ReadRGBFromTheTop();
}

// The first w x h patch, on a grid of 4, with wall in the reference's shadow all round it, three
// pixels beyond it every way, where the floor and the ambient colour differ; x is -1 if none.
PATCH ShadowedWallPatch(const SHADOW_REFERENCE& reference, const std::vector<unsigned char>& floor,
                        const std::vector<unsigned char>& ambient, int w, int h) {
    auto shadowedWall = [&](int u, int v) {
        const REFERENCE_PIXEL& p = reference.pixels[size_t(v) * width + u];
        const size_t i = 3 * (size_t(v) * width + u);
        return p.surface == SURFACE_ROOM && p.shade[0] == SHADE_SHADOW && !std::equal(&floor[i], &floor[i] + 3, &ambient[i]);
    };
    for (int y = 3; y + h + 3 <= height; y += 4)
        for (int x = 3; x + w + 3 <= width; x += 4) {
            bool all = true;
            for (int v = y - 3; v < y + h + 3 && all; ++v)
                for (int u = x - 3; u < x + w + 3 && all; ++u) all = shadowedWall(u, v);
            if (all) return PATCH{x, y, w, h};
        }
    return PATCH{};
}

// The magenta pixels of a marked frame (RGB rows from the top), and those of them in the patch.
std::pair<int, int> MarkedMagenta(const std::vector<unsigned char>& marked, const PATCH& patch) {
    int magenta = 0, inPatch = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* m = &marked[3 * (size_t(y) * width + x)];
            if (m[0] != 255 || m[1] != 0 || m[2] != 255) continue;
            ++magenta;
            inPatch += patch.Holds(x, y);
        }
    return {magenta, inPatch};
}

}  // namespace

// A broken stencil pass: the counts wiped in a patch in the middle of a shadow on a wall. The
// tour's comparison with the ray-cast reference finds every pixel of the patch lit in a shadow
// on a wall, and nothing else.
TEST_F(FrameTest, AWipedPatchOfStencilIsCaughtPixelForPixel) {
    const PLACEMENT streak = {"the floor's shadow", 4155, 88.8, -64.1, 9.35f, -2.09f};
    Place(streak);
    const std::vector<unsigned char> frame = FrameWithStencilWiped(nullptr);
    Render(UnshadowedPasses(technique));
    const std::vector<unsigned char> floor = ReadRGBFromTheTop();
    Render(ShadowedPasses(technique));
    const std::vector<unsigned char> ambient = ReadRGBFromTheTop();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const SHADOW_REFERENCE reference = CastReference(ReferenceSceneOf(scene));
    const VERIFY_COUNTS whole = CompareWithReference(reference, frame.data(), floor.data(), ambient.data(), nullptr);
    EXPECT_GT(whole.compared, width * height / 2);
    EXPECT_EQ(whole.disagree, 0);

    const int w = 12, h = 8;
    const PATCH patch = ShadowedWallPatch(reference, floor, ambient, w, h);
    ASSERT_GE(patch.x, 0) << "no shadow on a wall big enough";
    const std::vector<unsigned char> broken = FrameWithStencilWiped(&patch);
    std::vector<unsigned char> marked;
    const VERIFY_COUNTS counts = CompareWithReference(reference, broken.data(), floor.data(), ambient.data(), &marked);
    EXPECT_EQ(counts.compared, whole.compared);
    EXPECT_EQ(counts.disagree, w * h);
    EXPECT_EQ(counts.litInShadow, w * h);
    EXPECT_EQ(counts.litInShadowOnWalls, w * h);
    EXPECT_EQ(counts.shadowInLit, 0);
    // Marked in magenta, exactly the patch.
    const auto [magenta, inPatch] = MarkedMagenta(marked, patch);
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
        technique.zFail = true;
        technique.twoSided = false;
        UseExtrusion(EXTRUSION_CPU);
        const std::vector<unsigned char> cpu = CountsOfTheStencilPass();
        const SHADOW_REFERENCE reference = CastReference(ReferenceSceneOf(scene));
        for (EXTRUSION extrusion : {EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER}) {
            SCOPED_TRACE(std::string(p.name) + ", " + ExtrusionName(extrusion));
            UseExtrusion(extrusion);
            const std::vector<unsigned char> gpu = CountsOfTheStencilPass();
            int onRoom = 0, onTori = 0, tori = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int i = y * width + x;  // stencil rows run from the bottom, the reference's from the top
                    const REFERENCE_PIXEL& ray = reference.pixels[size_t(height - 1 - y) * width + x];
                    const unsigned char surface = ray.surface;
                    tori += surface < SURFACE_ROOM;
                    if ((cpu[i] != 0) == (gpu[i] != 0)) continue;
                    onRoom += surface == SURFACE_ROOM && ray.shade[0] != SHADE_EITHER;
                    onTori += surface < SURFACE_ROOM && ray.shade[0] != SHADE_EITHER;
                }
            std::printf("%-24s %-15s lit/shadow differs on %d room pixels and %d of %d torus pixels\n", p.name,
                        ExtrusionName(extrusion), onRoom, onTori, tori);
            EXPECT_EQ(onRoom, 0);
            EXPECT_LE(onTori, tori / 1000);
        }
        // The light of the last object drawn is the one left in parameter 0: each object sets its own.
        GLfloat parameter[4];
        glext::glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, parameter);
        EXPECT_EQ(parameter[0], scene.objects[3].objectSpaceLights[0].x);
        EXPECT_EQ(parameter[2], scene.objects[3].objectSpaceLights[0].z);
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
        pictures[step] = ReadColour();
    }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
    size_t torusPixels = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4) torusPixels += pictures[0][i] > pictures[0][i + 2];
    EXPECT_GT(torusPixels, 5000u);  // lit tori, drawn by the lit pass
    // The lit pass draws every visible surface again, over the view's tints too.
    EXPECT_TRUE(pictures[1] == pictures[0]) << "after the stencil pass";
    EXPECT_TRUE(pictures[2] == pictures[0]) << "after the volumes view";
}

// The placement with the first lights of the table lit.
void PlaceWithLights(const PLACEMENT& p, int lights) {
    SCENE_PLACEMENT placement = ScenePlacementOf(p);
    placement.lightCount = lights;
    HeadlessSetMilliseconds(p.ms);
    PlaceScene(placement);
}

// check at every placement of these tests, with one light and with three, in each way of
// counting: zFail and zPass, each two- and one-sided.
template <typename CHECK>
void AtEveryPlacementAndCounting(CHECK check) {
    for (int lights : {1, 3})
        for (const PLACEMENT& p : placements)
            for (int setUp = 0; setUp < 4; ++setUp) {
                SCOPED_TRACE(std::string(p.name) + ", set-up " + std::to_string(setUp) + ", lights " + std::to_string(lights));
                PlaceWithLights(p, lights);
                technique.zFail = setUp < 2;
                technique.twoSided = setUp % 2 == 1;
                check();
            }
}

// The hybrid extrusion draws the CPU path's volumes over corners of its own, with fixed-function
// lighting in the scene's passes: the same counts and the same picture, to the bit, every way
// of counting, wherever the frame stands, with one light and with three (each volume from its
// own light; the counts read back are the last light's).
TEST_F(FrameTest, TheHybridPathDrawsTheCpuPathsFrame) {
    ASSERT_TRUE(hybridAvailable);
    std::vector<unsigned char> stencil[2], picture[2];
    int shadowed = 0;
    AtEveryPlacementAndCounting([&] {
        for (int path = 0; path < 2; ++path) {
            UseExtrusion(path == 0 ? EXTRUSION_CPU : EXTRUSION_HYBRID);
            stencil[path] = CountsOfTheStencilPass();
            Render(additivePasses);
            picture[path] = ReadColour();
        }
        EXPECT_TRUE(stencil[1] == stencil[0]);
        EXPECT_TRUE(picture[1] == picture[0]);
        shadowed += int(std::count_if(stencil[0].begin(), stencil[0].end(), [](unsigned char c) { return c != 0; }));
    });
    EXPECT_GT(shadowed, width * height);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// What the geometry shader emits for one draw of every volume of every light: two triangles a
// silhouette edge, and with zFail a cap a face.
GLuint TrianglesTheGeometryShaderEmits() {
    SetUpCameraView(scene);
    GLuint emitted = 0;
    for (int light = 0; light < scene.lightCount; ++light) {
        PLANE_EQ planes[6];
        BuildNearPlaneVolume(scene, planes, light);
        for (const SCENE_OBJECT& object : scene.objects) {
            object.caster->ComputeClassicVolume(object.objectSpaceLights[light]);
            emitted += object.caster->volumeSideIndices / 2;
            if (CountsWithZFail(technique, planes, object)) emitted += GLuint(object.caster->facePlanes.size());
        }
    }
    return emitted;
}

// One-sided stencil draws each volume twice. Where transform feedback is offered, the geometry
// shader runs for the first draw alone, which keeps what it emits, and the second draws that:
// the counts are those of the shader run for both draws, every pixel, zPass and zFail (the kept
// caps among them), wherever the frame stands, with one light and with three (the counts read
// back are the last light's, each light's volumes kept anew). Two-sided stencil draws each
// volume once and keeps nothing.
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
    int shadowed = 0;
    AtEveryPlacementAndCounting([&] {
        beginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
        const std::vector<unsigned char> kept = CountsOfTheStencilPass();
        endQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        GLuint written = 0;
        queryResult(query, GL_QUERY_RESULT, &written);
        geometryShaderCaptureOn = false;
        const std::vector<unsigned char> again = CountsOfTheStencilPass();
        geometryShaderCaptureOn = true;
        EXPECT_TRUE(kept == again);
        EXPECT_EQ(written, technique.twoSided ? 0u : TrianglesTheGeometryShaderEmits());
        shadowed += int(std::count_if(kept.begin(), kept.end(), [](unsigned char c) { return c != 0; }));
    });
    EXPECT_GT(shadowed, width * height);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// The lighting program lights as fixed-function lighting does.
TEST_F(FrameTest, TheLightingProgramLooksLikeFixedFunctionLighting) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    std::vector<unsigned char> fixed, program;
    for (bool vertexProgram : {false, true}) {
        technique.extrusion = vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
        DrawFrame(scene, technique);
        (vertexProgram ? program : fixed) = ReadColour();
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

namespace {

// Looking straight down from (0, 3, 0), the near plane at y = 2, the light on the axis at the
// height given, a torus's sphere that needs zFail or not:
// - between the eye and the near plane, the region is the short pyramid from the light to
//   the near rectangle;
// - behind the eye, the pyramid runs from the light through the eye to the rectangle, and a
//   torus anywhere in it, even behind the eye, casts its volume across the rectangle;
// - on the near plane (or a rounding error to either side of it), the region is flat: a
//   torus that reaches the near plane needs zFail, one wholly beyond it never does.
struct NEAR_REGION_CASE {
    const char* label;
    float lightY;
    VEC3 centre;
    float radius;
    bool zFail;
};
const NEAR_REGION_CASE nearRegionCases[] = {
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

}  // namespace

TEST_F(FrameTest, ZPassIsChosenOnlyForSpheresWhollyOutsideTheRegion) {
    // From the start position the light lies beyond the near plane; the side planes of the
    // region pass through the light and the near rectangle's edges.
    SetUpCameraView(scene);
    PLANE_EQ planes[6];
    BuildNearPlaneVolume(scene, planes);
    // A point on the far side of plane 0 by exactly d, for d = -1.1 and -1.0.
    const VEC3 onPlane = {scene.lights[0].position.x, scene.lights[0].position.y, scene.lights[0].position.z};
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

    // Looking straight down from (0, 3, 0).
    scene.camera.pitch = 90;
    scene.camera.distance = 3;
    for (const NEAR_REGION_CASE& c : nearRegionCases) {
        SCOPED_TRACE(std::string(c.label) + ", torus at y = " + std::to_string(c.centre.y));
        scene.lights[0].position = VEC3{0, c.lightY, 0};
        SetUpCameraView(scene);
        BuildNearPlaneVolume(scene, planes);
        EXPECT_EQ(NeedsZFail(planes, c.centre, c.radius), c.zFail);
    }
}

namespace {

// A line of the overlay for a technique: the frame draws the technique changed by use, and prints
// the text (null: nothing) on the baseline in the colour, the line's alone.
struct OVERLAY_LINE {
    const char* name;
    void (*use)(TECHNIQUE& technique);
    const char* text;
    int baseline;
    unsigned char colour[3];
};

const OVERLAY_LINE overlayLines[] = {
    {"zPass where possible", [](TECHNIQUE& t) { t.zFail = false; },
     "\"zPass\" algorithm with non-capped volumes, where possible", 48, {255, 255, 255}},
    {"zFail", [](TECHNIQUE& t) { t.zFail = true; }, "\"zFail\" algorithm with capped, infinite shadow volumes", 48,
     {255, 255, 255}},
    {"additive lighting", [](TECHNIQUE& t) { t.modulative = false; }, nullptr, 128, {0, 255, 255}},
    {"modulative lighting", [](TECHNIQUE& t) { t.modulative = true; },
     "Modulative lighting: one lit pass, darkened in shadow", 128, {0, 255, 255}},
};

}  // namespace

// The overlay names the technique in use: in the rows of each line, the frame's pixels of the
// line's colour are those of the line printed on its own, and the lines that two techniques print
// on one baseline differ.
TEST_F(FrameTest, TheOverlaysLinesNameTheTechniqueInUse) {
    std::vector<bool> alone[std::size(overlayLines)];
    for (size_t k = 0; k < std::size(overlayLines); ++k) {
        const OVERLAY_LINE& line = overlayLines[k];
        SCOPED_TRACE(line.name);
        PrintOverlayLineAlone(line.text, line.baseline, line.colour);
        alone[k] = OverlayLinePixels(line.baseline, line.colour);
        const long printed = std::count(alone[k].begin(), alone[k].end(), true);
        EXPECT_EQ(printed > 500, line.text != nullptr);
        TECHNIQUE used = technique;
        line.use(used);
        DrawFrame(scene, used);
        EXPECT_TRUE(OverlayLinePixels(line.baseline, line.colour) == alone[k]);
        for (size_t j = 0; j < k; ++j) {
            const OVERLAY_LINE& other = overlayLines[j];
            const bool sameRows = other.baseline == line.baseline && std::equal(line.colour, line.colour + 3, other.colour);
            EXPECT_TRUE(!sameRows || alone[j] != alone[k]) << "the same as " << other.name;
        }
    }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// With more than one light a line of its own counts them; with one there is no such line.
TEST_F(FrameTest, TheOverlayCountsTheLightsWhenThereAreMoreThanOne) {
    // The pure white pixels of the rows about the line's baseline, 168 from the top.
    auto whiteRows = [] {
        std::vector<unsigned char> pixels(width * 24 * 4);
        glReadPixels(0, height - 174, width, 24, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<bool> white(width * 24);
        for (size_t i = 0; i < white.size(); ++i)
            white[i] = pixels[4 * i] == 255 && pixels[4 * i + 1] == 255 && pixels[4 * i + 2] == 255;
        return white;
    };
    ClearBuffers();
    overlay.Begin();
    glColor4f(1, 1, 1, 1);
    overlay.PrintAt(0, 168, "3 lights, each with its own stencil count (L: more)");
    overlay.End();
    const std::vector<bool> alone = whiteRows();
    ASSERT_GT(std::count(alone.begin(), alone.end(), true), 500);
    Place(placements[0]);
    for (int lights : {1, 3}) {
        scene.lightCount = lights;
        AdvanceScene();
        DrawFrame(scene, technique);
        const std::vector<bool> drawn = whiteRows();
        int textShown = 0;
        for (size_t i = 0; i < alone.size(); ++i) textShown += alone[i] && drawn[i];
        if (lights == 1)
            EXPECT_LT(textShown, std::count(alone.begin(), alone.end(), true) / 10);
        else
            EXPECT_TRUE(drawn == alone);
    }
}

// The lit pass lights exactly the pixels whose count is 0; the others keep the ambient
// pass's colour. On the vertex-program path this also shows that all three passes put a
// surface at the same depth: a pixel the lit pass failed to reach would keep its ambient colour.
class LitPassTest : public DemoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LitPassTest, OnlyPixelsOutsideEveryVolumeAreLit) {
    HeadlessSetMilliseconds(3000);
    AdvanceScene();
    technique.extrusion = GetParam() ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
    Render(PassBit(PASS_AMBIENT));
    const std::vector<unsigned char> ambient = ReadColour();
    DrawFrame(scene, technique);
    const std::vector<unsigned char> frame = ReadColour(), stencil = ReadStencil();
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
    scene.lights[0].position.y = 1.5f;
    AdvanceScene();
    scene.camera.pitch = 25;
    technique.extrusion = GetParam() ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
    DrawFrame(scene, technique);
    const std::vector<unsigned char> frame = ReadColour(), stencil = ReadStencil();
    const std::vector<float> depth = ReadDepth();

    const WORLD_POINTS points;
    const double material[3] = {0.2, 0.2, 1}, sceneAmbient = 0.2, light = 2.0 / 3;
    int checked[2] = {}, off[2] = {}, largest = 0;
    for (int y = 0; y < height - 100; ++y)  // below the overlay's lines
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            if (depth[i] >= 1.0f) continue;
            double p[3];
            points.At(x, y, depth[i], p);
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
            const double toLight[3] = {scene.lights[0].position.x - p[0], scene.lights[0].position.y - p[1], scene.lights[0].position.z - p[2]};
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
        colour = ReadColour();
        if (stencil) *stencil = ReadStencil();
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

// M toggles the lighting method once per key-down message.
TEST_F(FrameTest, MTogglesTheLightingMethodOncePerKeyDown) {
    EXPECT_FALSE(technique.modulative);
    appWindow.keys[unsigned('M')] = true;
    AdvanceScene();
    EXPECT_TRUE(technique.modulative);
    EXPECT_FALSE(appWindow.keys[unsigned('M')]);
    AdvanceScene();  // no new key-down: no toggle
    EXPECT_TRUE(technique.modulative);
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
        const std::vector<unsigned char> pixels = ReadColour();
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

FRAME_PIXELS ReadFrame() { return {ReadColour(), ReadStencil()}; }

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

    // The buffers by the meshes' names.
    const struct {
        const STATIC_BUFFER& buffer;
        GLenum binding;
        const char* label;
    } buffers[] = {
        {casters[1].drawn.vertexBuffer, GL_ARRAY_BUFFER_BINDING, "caster 1 vertices"},
        {casters[1].hybridMesh.indexBuffer, GL_ELEMENT_ARRAY_BUFFER_BINDING, "caster 1 hybrid mesh indices"},
    };
    for (const auto& b : buffers) {
        GLint buffer = 0;
        b.buffer.Bind();
        glGetIntegerv(b.binding, &buffer);
        UnbindStaticBuffers();
        char label[64] = {};
        getLabel(GL_BUFFER, static_cast<GLuint>(buffer), sizeof label, nullptr, label);
        EXPECT_STREQ(label, b.label);
    }
}

namespace {

// The frame of the scene given, with the hooks given, read back.
FRAME_PIXELS Drawn(const SCENE& drawn, const FRAME_HOOKS& hooks = FRAME_HOOKS()) {
    RenderFrame(drawn, technique, hooks);
    return ReadFrame();
}

}  // namespace

// A white and a red light: where only the red light is blocked, the frame is the white light's
// frame alone; where only the white one is, the ambient frame with red light added and no other
// colour; where both are, the ambient frame; where neither is, the white light's frame with red
// added. Modulative lighting instead darkens once per shadow, whatever the light. Each light's
// shadow is read from its own count, drawn as a one-light frame of that light.
TEST_F(FrameTest, InOneLightsShadowOnlyTheOtherLightsColourShows) {
    Place(placements[0]);
    AddSecondLight(COLOR4(1, 0, 0, 1));
    const SCENE white = OneLightOf(scene, 0), red = OneLightOf(scene, 1);
    FRAME_HOOKS counting;
    counting.passes = PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL);
    const std::vector<unsigned char> whiteCount = Drawn(white, counting).stencil, redCount = Drawn(red, counting).stencil;

    const FRAME_PIXELS both = Drawn(scene), whiteAlone = Drawn(white);
    FRAME_HOOKS ambientHooks;
    ambientHooks.passes = ShadowedPasses(technique);
    const FRAME_PIXELS ambient = Drawn(white, ambientHooks);
    int regions[4] = {}, wrong[4] = {}, reddened = 0;
    for (int i = 0; i < width * (height - 180); ++i) {  // below the overlay and the lights' spheres
        const unsigned char *b = &both.colour[4 * i], *w = &whiteAlone.colour[4 * i], *a = &ambient.colour[4 * i];
        const int region = (whiteCount[i] != 0) * 2 + (redCount[i] != 0);
        ++regions[region];
        const unsigned char* unreddened = region & 2 ? a : w;  // what is there but for the red light
        const bool redAdded = b[0] >= unreddened[0] && b[1] == unreddened[1] && b[2] == unreddened[2];
        const bool ok = region & 1 ? std::equal(b, b + 3, unreddened) : redAdded;
        wrong[region] += !ok;
        reddened += region == 2 && b[0] > a[0];
    }
    for (int region = 0; region < 4; ++region) {
        EXPECT_GT(regions[region], 500) << region;
        EXPECT_EQ(wrong[region], 0) << region;
    }
    EXPECT_GT(reddened, regions[2] / 4) << "the red light shows in the white light's shadow";

    technique.modulative = true;
    // The lights' spheres, drawn after the darkening, left out.
    FRAME_HOOKS withoutSpheres, fullLight;
    withoutSpheres.passes = FramePasses(technique) & ~PassBit(PASS_LIGHT_SPHERE);
    fullLight.passes = UnshadowedPasses(technique) & ~PassBit(PASS_LIGHT_SPHERE);
    const FRAME_PIXELS modulative = Drawn(scene, withoutSpheres), unshadowed = Drawn(scene, fullLight);
    int offShare = 0;
    for (int i = 0; i < width * (height - 180); ++i) {
        const int shadows = (whiteCount[i] != 0) + (redCount[i] != 0);
        for (int c = 0; c < 3; ++c) {
            const double expected = unshadowed.colour[4 * i + c] * (shadows == 0 ? 1 : shadows == 1 ? 0.5 : 0.25);
            offShare += std::fabs(modulative.colour[4 * i + c] - expected) > 1.5;
        }
    }
    EXPECT_EQ(offShare, 0) << "a surface in two shadows is darkened twice";
    technique.modulative = false;
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

namespace {

// At the stencil pass of one light, before it: the whole stencil set to a mark, or left as it is.
// After it: the stencil read back.
class MARK_BEFORE_COUNT : public PASS_OBSERVER {
public:
    MARK_BEFORE_COUNT(int light, GLint mark) : light(light), mark(mark) {}
    void BeforePass(FRAME_PASS pass) override {
        if (pass != PASS_STENCIL || counts != light || !mark) return;
        glDisable(GL_SCISSOR_TEST);  // the light before may have left its rectangle on
        glClearStencil(mark);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
    }
    void AfterPass(FRAME_PASS pass) override {
        if (pass == PASS_STENCIL && counts++ == light) stencil = ReadStencil();
    }
    std::vector<unsigned char> stencil;

private:
    int light, counts = 0;
    GLint mark;
};

// What the frame asks its renderer for, written down as it asks and nothing drawn: "ambient 1"
// for the scene in light 1's ambient light, "count 2: pf" for light 2's volumes counted, the
// first object's by zPass and the second's by zFail.
class RECORDING_RENDERER : public RENDERER {
public:
    std::string calls;
    void BeginFrame(const SCENE&, bool) override { calls += "begin"; }
    void DrawScene(const SCENE&, const TECHNIQUE&, int light, SCENE_LIGHTING lighting) override {
        static const char* const names[] = {"ambient", "full", "lit", "added", "added everywhere"};
        calls += std::string(", ") + names[lighting] + " " + std::to_string(light + 1);
    }
    void ClearStencil(const GLint*) override { calls += ", clear"; }
    void BeginCount(const GLint*) override { calls += ", count"; }
    void CountVolume(const SCENE&, const TECHNIQUE&, const SCENE_OBJECT&, int light, bool zFail) override {
        if (calls.back() == 't') calls += " " + std::to_string(light + 1) + ": ";
        calls += zFail ? "f" : "p";
    }
    void FinishCount(const TECHNIQUE&) override {}
    void Darken(bool everywhere) override { calls += everywhere ? ", darken everywhere" : ", darken"; }
    void DrawDebugView(const SCENE&, const TECHNIQUE&) override { calls += ", view"; }
    void DrawLightSpheres(const SCENE&) override { calls += ", spheres"; }
    void DrawOverlay(const OVERLAY_LINES&) override { calls += ", overlay"; }
    void EndFrame() override { calls += ", end"; }
};

}  // namespace

// Before each light after the first, the stencil is cleared only over the rectangle bounding that
// light's volumes and the last light's: a mark left outside both outlasts the light's count, and
// inside them the counts are those of a frame without the mark. Lights 2 and 3 stand near the
// wall behind the camera, high, at a time when every torus is nearer the far wall than they are:
// their volumes run away from the eye and down, and fill less than the view.
TEST_F(FrameTest, ALightsStencilIsClearedOnlyOverItsRectangleAndTheLastOnes) {
    Place({"the outer tori abeam", 1257, 0, 0, 12, 0});
    scene.lightCount = 3;
    scene.lights[1].position = VEC3(2, 3.5f, 4.5f);
    scene.lights[2].position = VEC3(-2, 3.5f, 4.5f);
    AdvanceScene();
    SetUpCameraView(scene);
    GLint last[4], own[4];
    ASSERT_TRUE(VolumesRectangle(scene, 1, last));
    ASSERT_TRUE(VolumesRectangle(scene, 2, own));
    const int x0 = std::min(last[0], own[0]), y0 = std::min(last[1], own[1]);
    const int x1 = std::max(last[0] + last[2], own[0] + own[2]), y1 = std::max(last[1] + last[3], own[1] + own[3]);
    ASSERT_LT((x1 - x0) * (y1 - y0), width * height * 9 / 10);
    const GLint mark = 77;
    MARK_BEFORE_COUNT plain(2, 0), marked(2, mark);
    Render(FramePasses(technique), &plain);
    Render(FramePasses(technique), &marked);
    ASSERT_EQ(marked.stencil.size(), size_t(width * height));
    int shadowed = 0, wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            shadowed += plain.stencil[i] != 0;
            wrong += inside ? marked.stencil[i] != plain.stencil[i] : marked.stencil[i] != mark;
        }
    EXPECT_GT(shadowed, 1000);
    EXPECT_EQ(wrong, 0);
    scene.lightCount = 1;
    AdvanceScene();
}

// The frame's decisions, seen through the renderer: the passes' calls per light, the light's own
// draw where it has no count, zPass or zFail per object, and the darkening left out where no
// volume was counted, and the stencil cleared only where an earlier light counted. The frame draws
// nothing itself: the buffers stay as they were. At the start the tori stand in a row on the line
// from the eye through light 1 (the room's centre): the first and third between the two, whose
// volumes reach the near plane (zFail), the others behind the light; light 2, up in a corner,
// casts no volume towards the eye.
TEST_F(FrameTest, TheFrameAsksItsRendererForEachPassPerLightAndObject) {
    struct Case {
        bool modulative, zFail, twoLights, casters;
        int light;  // whose passes are lightPasses'; -1: none
        FRAME_PASSES lightPasses;
        const char* calls;
    };
    const FRAME_PASSES lit = PassBit(PASS_LIT), darkening = PassBit(PASS_DARKENING);
    const Case cases[] = {
        {false, false, false, true, -1, 0, "begin, ambient 1, count 1: fpfp, lit 1, spheres, overlay, end"},
        {false, true, true, true, -1, 0,
         "begin, ambient 1, count 1: ffff, lit 1, clear, count 2: ffff, added 2, spheres, overlay, end"},
        {false, false, true, true, 1, lit, "begin, ambient 1, count 1: fpfp, lit 1, added everywhere 2, spheres, overlay, end"},
        {true, false, true, true, -1, 0,
         "begin, full 1, added everywhere 2, count 1: fpfp, darken, clear, count 2: pppp, darken, spheres, overlay, end"},
        {true, false, true, true, 0, darkening,
         "begin, full 1, added everywhere 2, darken everywhere, count 2: pppp, darken, spheres, overlay, end"},
        {true, false, false, false, -1, 0, "begin, full 1, spheres, overlay, end"},
    };
    Place(placements[0]);
    AddSecondLight(COLOR4(1, 0, 0, 1));
    const TECHNIQUE kept = technique;
    technique = TECHNIQUE();
    CASTER* casters[sceneObjectCount];
    for (int n = 0; n < sceneObjectCount; ++n) casters[n] = scene.objects[n].caster;
    // A colour no clear of the frame's would leave.
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    ClearBuffers();
    glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    const FRAME_PIXELS before = ReadFrame();
    RECORDING_RENDERER recorder;
    renderer = &recorder;
    for (const Case& c : cases) {
        technique.modulative = c.modulative;
        technique.zFail = c.zFail;
        scene.lightCount = c.twoLights ? 2 : 1;
        for (int n = 0; n < sceneObjectCount; ++n) scene.objects[n].caster = c.casters ? casters[n] : nullptr;
        FRAME_HOOKS hooks;
        hooks.light = c.light;
        hooks.lightPasses = c.lightPasses;
        recorder.calls.clear();
        RenderFrame(scene, technique, hooks);
        EXPECT_EQ(recorder.calls, c.calls);
    }
    renderer = &fixedFunctionRenderer;
    for (int n = 0; n < sceneObjectCount; ++n) scene.objects[n].caster = casters[n];
    const FRAME_PIXELS after = ReadFrame();
    EXPECT_TRUE(after.colour == before.colour);
    EXPECT_TRUE(after.stencil == before.stencil);
    technique = kept;
}
