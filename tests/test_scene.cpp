#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "app/model_file.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/frame.h"

#include <GL/gl.h>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using SceneTest = DemoTest;

namespace {

// The list replaces whatever was held before, so Hold({}) releases everything. It writes the key
// table directly and needs no PumpMessages, unlike HeadlessPushKey.
void Hold(std::initializer_list<int> keys) {
    for (bool& key : appWindow.keys) key = false;
    for (int key : keys) appWindow.keys[key] = true;
}

// The world position that mesh-space point p has under the frame's placement of the object.
VEC3 PlacedPoint(const SCENE_OBJECT& object, const VEC3& p) {
    MAT44 placement;
    glPushMatrix();
    glLoadIdentity();
    PlaceOnTheStack(object);
    glGetFloatv(GL_MODELVIEW_MATRIX, placement.entries);
    glPopMatrix();
    return (placement * VEC4{p.x, p.y, p.z, 1}).ToVec3();
}

}  // namespace

TEST_F(SceneTest, StartsWithZFailCpuOneSidedAndTheLightAtTheCentre) {
    EXPECT_TRUE(technique.zFail);
    EXPECT_FALSE(technique.twoSided);
    EXPECT_FALSE((technique.extrusion == EXTRUSION_VERTEX_PROGRAM));
    EXPECT_TRUE(twoSidedStencilAvailable);  // the driver of the test machine offers both
    EXPECT_TRUE(vertexProgramAvailable);
    EXPECT_FALSE((technique.extrusion == EXTRUSION_GEOMETRY_SHADER));
    EXPECT_TRUE(geometryShaderAvailable);
    EXPECT_NE(geometryShaderProgram, 0u);
    EXPECT_EQ(scene.lights[0].position.x, 0);
    EXPECT_EQ(scene.lights[0].position.y, 0);
    EXPECT_EQ(scene.lights[0].position.z, 0);
    EXPECT_EQ(demoClock.GetTime(), 0);
    EXPECT_FLOAT_EQ(scene.lights[0].color.a, 2.0f / 3);
    EXPECT_EQ(scene.objects[1].color.r, 1);
    EXPECT_EQ(scene.objects[2].color.g, 1);
    EXPECT_EQ(scene.objects[3].color.a, 0);
    EXPECT_EQ(casters[0].boundingRadius, 1.05f);
    EXPECT_EQ(casters[1].boundingRadius, 1.3f);
    EXPECT_TRUE(casters[0].IsComplete());
    EXPECT_TRUE(casters[1].IsComplete());
    EXPECT_NE(shadowVolumeProgram, 0u);
    EXPECT_NE(lightingProgram, 0u);

    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 1.8106601f);
    EXPECT_FLOAT_EQ(projection[14], -1.998f);
    EXPECT_EQ(projection[15], 0);
    GLint value = 0;
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &value);
    EXPECT_EQ(value, GL_AMBIENT_AND_DIFFUSE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
}

TEST_F(SceneTest, TheKeyTableLetLaterRowsWin) {
    struct Case {
        std::initializer_list<int> held;
        bool zFail, twoSided, vertexProgram, geometryShader, paused;
    };
    const Case cases[] = {
        {{'G'}, false, false, false, false, false},
        {{'F', 'G'}, false, false, false, false, false},   // G over F
        {{'F'}, true, false, false, false, false},
        {{'2'}, true, true, false, false, false},
        {{'1', '2'}, true, true, false, false, false},     // 2 over 1
        {{'1'}, true, false, false, false, false},
        {{'V'}, true, false, true, false, false},
        {{'V', 'S'}, true, false, false, false, false},    // S over V
        {{'H'}, true, false, false, true, false},          // H leaves V
        {{'V'}, true, false, true, false, false},          // V leaves H
        {{'V', 'H'}, true, false, false, true, false},     // H over V
        {{'H', 'S'}, true, false, false, false, false},    // S over H
        {{'P'}, true, false, false, false, true},
        {{'P', 'U'}, true, false, false, false, false},    // U over P
    };
    for (const Case& c : cases) {
        Hold(c.held);
        AdvanceScene();
        SCOPED_TRACE(*c.held.begin());
        EXPECT_EQ(technique.zFail, c.zFail);
        EXPECT_EQ(technique.twoSided, c.twoSided);
        EXPECT_EQ((technique.extrusion == EXTRUSION_VERTEX_PROGRAM), c.vertexProgram);
        EXPECT_EQ((technique.extrusion == EXTRUSION_GEOMETRY_SHADER), c.geometryShader);
        EXPECT_EQ(demoClock.isPaused, c.paused);
    }
    // B's row comes after V's and H's, before S's.
    const struct {
        std::initializer_list<int> held;
        EXTRUSION extrusion;
    } hybridCases[] = {
        {{'B'}, EXTRUSION_HYBRID},
        {{'V', 'B'}, EXTRUSION_HYBRID},
        {{'H', 'B'}, EXTRUSION_HYBRID},
        {{'B', 'S'}, EXTRUSION_CPU},
    };
    for (const auto& c : hybridCases) {
        Hold(c.held);
        AdvanceScene();
        EXPECT_EQ(technique.extrusion, c.extrusion) << c.held.size();
    }
}

// A key pressed and released between two frames (xdotool's key, a fast typist on a slow
// machine) arrives in one pump, and its action still happens once.
TEST_F(SceneTest, AKeyTappedBetweenTwoFramesActsOnceInTheNext) {
    struct Case {
        const char* key;
        bool (*acted)();
    };
    const Case cases[] = {
        {"D", [] { return technique.view == NextDebugView(DEBUG_VIEW_OFF); }},
        {"Z", [] { return technique.zPassEverywhere; }},
        {"P", [] { return demoClock.isPaused; }},
        {"G", [] { return !technique.zFail; }},
        {"2", [] { return technique.twoSided; }},
        {"V", [] { return (technique.extrusion == EXTRUSION_VERTEX_PROGRAM); }},
        {"H", [] { return (technique.extrusion == EXTRUSION_GEOMETRY_SHADER); }},
        {"B", [] { return technique.extrusion == EXTRUSION_HYBRID; }},
        {"F1", [] { return std::filesystem::exists("screen000.tga") && !std::filesystem::exists("screen001.tga"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HeadlessPushKey(c.key, true);
        HeadlessPushKey(c.key, false);
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(appWindow.PumpMessages());
            AdvanceScene();
            DrawFrame(scene, technique);
        }
        EXPECT_TRUE(c.acted());
        for (int key = 0; key < 256; ++key) EXPECT_FALSE(appWindow.keys[key]) << key;
    }
    HeadlessPushKey("Escape", true);
    HeadlessPushKey("Escape", false);
    ASSERT_TRUE(appWindow.PumpMessages());
    AdvanceScene();
    DrawFrame(scene, technique);
    EXPECT_FALSE(appWindow.PumpMessages());
    EXPECT_EQ(appWindow.message.message, WM_QUIT);
}

// A technique the driver lacks is never offered, and its key says so at the overlay's foot for
// two seconds; so does R, which has nothing to switch on the tori.
TEST_F(SceneTest, AKeyThatDoesNothingSaysWhyForTwoSeconds) {
    twoSidedStencilAvailable = false;
    vertexProgramAvailable = false;
    geometryShaderAvailable = false;
    hybridAvailable = false;
    const struct {
        int key;
        const char* notice;
    } cases[] = {
        {'2', "2 does nothing: no two-sided stencil with wrap"},
        {'V', "V does nothing: no GL_ARB_vertex_program"},
        {'H', "H does nothing: no geometry shaders (GL 3.2)"},
        {'B', "B does nothing: no GL_ARB_vertex_program"},
        {'R', "R does nothing: only a model that is not closed has two volumes"},
    };
    uint32_t now = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        HeadlessSetMilliseconds(now);
        Hold({c.key});
        AdvanceScene();
        EXPECT_FALSE(technique.twoSided);
        EXPECT_EQ(technique.extrusion, EXTRUSION_CPU);
        EXPECT_EQ(technique.volume, MODEL_VOLUME_CHOSEN);
        EXPECT_STREQ(scene.notice, c.notice);
        Hold({});
        HeadlessSetMilliseconds(now + 1999);
        AdvanceScene();
        EXPECT_STREQ(scene.notice, c.notice);
        HeadlessSetMilliseconds(now + 2000);
        AdvanceScene();
        EXPECT_EQ(scene.notice, nullptr);
        now += 5000;
    }
    // The line at the foot of the overlay: white text there while it is shown, none after.
    auto footText = [] {
        RenderFrame(scene, technique);
        const std::vector<unsigned char> pixels = ReadRows(0, 20);
        int white = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) white += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
        return white;
    };
    Hold({'V'});
    AdvanceScene();
    EXPECT_GT(footText(), 100);
    HeadlessSetMilliseconds(now + 2000);
    Hold({});
    AdvanceScene();
    EXPECT_EQ(footText(), 0);
}

TEST_F(SceneTest, TheLightStopsOneStepPastItsBounds) {
    for (int key : {VK_UP, VK_DOWN}) {
        Hold({key});
        float previous = scene.lights[0].position.y;
        int steps = 0;
        for (; steps < 500; ++steps) {
            AdvanceScene();
            if (scene.lights[0].position.y == previous) break;
            EXPECT_NEAR(std::fabs(scene.lights[0].position.y - previous), 0.05f, 1e-5f);
            previous = scene.lights[0].position.y;
        }
        EXPECT_LT(steps, 500) << "the light never stopped";
        float bound = key == VK_UP ? 4.5f : -4.5f;
        EXPECT_GE(std::fabs(scene.lights[0].position.y), 4.5f) << bound;
        EXPECT_LT(std::fabs(scene.lights[0].position.y), 4.5f + 0.05f + 1e-4f) << bound;
        EXPECT_EQ(scene.lights[0].position.x, 0);
        EXPECT_EQ(scene.lights[0].position.z, 0);
    }
    Hold({VK_UP, VK_DOWN});  // together they cancel
    float before = scene.lights[0].position.y;
    AdvanceScene();
    EXPECT_NEAR(scene.lights[0].position.y, before, 1e-6f);
}

TEST_F(SceneTest, ThePathsFollowTheClock) {
    struct Case {
        uint32_t ms;
        int object;
        VEC3 position;
        float angle;
    };
    const double pi = 3.141592653589793;
    const Case cases[] = {
        {0, 0, {0, 0, 2}, 0},
        {0, 1, {0, 0, -2}, 0},
        {0, 2, {0, 0, 4}, 0},
        {0, 3, {0, 0, -4}, 0},
        // A quarter orbit: the small tori at 1 rad/s one way, the large ones at 1.25 rad/s the other.
        {1571, 0, {2, 0, 0}, 1571 / 15.0f},
        {1571, 1, {-2, 0, 0}, 1571 / 15.0f},
        {1257, 2, {-4, static_cast<float>(std::sin(-1257 / 300.0)), 0}, 90.0f},
        {1257, 3, {4, static_cast<float>(std::sin(pi - 1257 / 300.0)), 0}, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms * 10 + c.object);
        HeadlessSetMilliseconds(c.ms);
        AdvanceScene();
        const SCENE_OBJECT& object = scene.objects[c.object];
        EXPECT_NEAR(object.position.x, c.position.x, 2e-3);
        EXPECT_NEAR(object.position.y, c.position.y, 2e-3);
        EXPECT_NEAR(object.position.z, c.position.z, 2e-3);
        EXPECT_NEAR(object.angle, c.angle, 0.05);
    }
}

// However long the run, each torus is turned by the angle the clock gives, to within a float's
// rounding of a value below 360: an angle left to grow as a float would be off by half a degree
// after 17 hours and by two after three days.
TEST_F(SceneTest, SpinAnglesStayExactOnALongRun) {
    const uint32_t hour = 3600 * 1000;
    for (uint32_t ms : {1234u, 17 * hour + 7, 3 * 24 * hour + 7, 49 * 24 * hour + 12345}) {
        SCOPED_TRACE(ms);
        HeadlessSetMilliseconds(ms);
        AdvanceScene();
        const double t = ms, spins[4] = {t / 15, t / 15, t * 180 / 2513.2742, t * 180 / 2513.2742};
        for (int n = 0; n < 4; ++n) {
            const double expected = std::fmod(spins[n], 360.0);
            EXPECT_GE(scene.objects[n].angle, 0) << n;
            EXPECT_LT(scene.objects[n].angle, 360) << n;
            // Also as a picture: the same turn modulo 360.
            EXPECT_NEAR(std::fmod(static_cast<double>(scene.objects[n].angle), 360.0), expected, 1e-4) << n;
        }
    }
}

TEST_F(SceneTest, PausingFreezesTheToriAndResumingGoesOnWithoutAJump) {
    HeadlessSetMilliseconds(500);
    Hold({'P'});
    AdvanceScene();
    VEC3 frozen = scene.objects[2].position;
    Hold({});
    HeadlessSetMilliseconds(2500);
    AdvanceScene();
    EXPECT_EQ(scene.objects[2].position.x, frozen.x);
    EXPECT_FLOAT_EQ(scene.objects[2].angle, 500 * 180 / 2513.2742f);
    Hold({'U'});
    AdvanceScene();
    EXPECT_EQ(demoClock.GetTime(), 500);
    EXPECT_EQ(scene.objects[2].position.x, frozen.x);
}

TEST_F(SceneTest, TheObjectSpaceLightIsTheLightCarriedBackThroughThePlacement) {
    scene.lightCount = maxSceneLights;
    for (uint32_t ms : {0u, 777u, 123456u}) {
        HeadlessSetMilliseconds(ms);
        scene.lights[0].position.y = 0.05f * (ms % 90) - 2;
        AdvanceScene();
        for (int n = 0; n < 4; ++n)
            for (int light = 0; light < maxSceneLights; ++light) {
                SCOPED_TRACE(std::to_string(ms) + " ms, object " + std::to_string(n) + ", light " + std::to_string(light));
                VEC3 back = PlacedPoint(scene.objects[n], scene.objects[n].objectSpaceLights[light]);
                EXPECT_NEAR(back.x, scene.lights[light].position.x, 1e-4);
                EXPECT_NEAR(back.y, scene.lights[light].position.y, 1e-4);
                EXPECT_NEAR(back.z, scene.lights[light].position.z, 1e-4);
            }
    }
    scene.lightCount = 1;
    // At time 0 the light at the centre lies 2 units along mesh -y from object 0 (mesh z is
    // the room's -y, and the object stands at z = 2).
    HeadlessSetMilliseconds(0);
    scene.lights[0].position = VEC3{0, 0, 0};
    AdvanceScene();
    EXPECT_NEAR(scene.objects[0].objectSpaceLights[0].x, 0, 1e-5);
    EXPECT_NEAR(scene.objects[0].objectSpaceLights[0].y, -2, 1e-5);
    EXPECT_NEAR(scene.objects[0].objectSpaceLights[0].z, 0, 1e-5);
}

// The scene's matrices against the steps that make them done on GL's modelview stack, bit for
// bit: the camera's view, the view the frame loads, each object placed on it, and the lights
// carried back into each object through its inverse placement.
TEST_F(SceneTest, TheScenesMatricesHaveTheBitsOfTheStacksSteps) {
    const SCENE_PLACEMENT placements[] = {
        {0, 2, 0, 0, 12, maxSceneLights},  // the spins at 0: turns by 0
        {3000, 0, 0, 0, 12, maxSceneLights},
        {10500, 4.5f, 90, 30, 3, maxSceneLights},
        {10546, -4.35f, 75.6, 71.9, 20.55f, maxSceneLights},
        {123457, -1.3f, 213.7, -41.3, 7.77f, 3},
    };
    auto stack = [] {
        MAT44 m;
        glGetFloatv(GL_MODELVIEW_MATRIX, m.entries);
        return m;
    };
    auto expectBits = [](const float* actual, const float* expected, int count, const std::string& what) {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(float)), 0)
                << what << " [" << i << "]: " << actual[i] << " vs " << expected[i];
    };
    for (const SCENE_PLACEMENT& at : placements) {
        SCOPED_TRACE(std::to_string(at.timeMs) + " ms, yaw " + std::to_string(at.yaw));
        PlaceScene(at);
        SetUpCameraView(scene);
        const MAT44 loadedView = stack();
        const INTERACTOR& camera = scene.camera;
        glLoadIdentity();
        glTranslatef(0, 0, -camera.distance);
        glRotated(camera.pitch, 1, 0, 0);
        glRotated(camera.yaw, 0, 1, 0);
        glTranslatef(-camera.target.x, -camera.target.y, -camera.target.z);
        expectBits(camera.viewMatrix.entries, stack().entries, 16, "view");
        glLoadIdentity();
        glMultMatrixf(camera.viewMatrix.entries);
        expectBits(loadedView.entries, stack().entries, 16, "loaded view");
        for (int n = 0; n < sceneObjectCount; ++n) {
            const SCENE_OBJECT& object = scene.objects[n];
            const std::string name = "object " + std::to_string(n);
            SetUpObjectView(scene, object);
            const MAT44 loaded = stack();
            glLoadIdentity();
            glMultMatrixf(camera.viewMatrix.entries);
            PlaceOnTheStack(object);
            expectBits(loaded.entries, stack().entries, 16, name + " placed");
            glLoadIdentity();
            glRotatef(-object.angle, 0, 0, 1);
            glRotatef(-90, 1, 0, 0);
            glTranslatef(-object.position.x, -object.position.y, -object.position.z);
            const MAT44 inverse = stack();
            expectBits(InversePlacement(object).matrix.entries, inverse.entries, 16, name + " inverse");
            for (int light = 0; light < scene.lightCount; ++light) {
                const VEC3& world = scene.lights[light].position;
                const VEC3 carried = (inverse * VEC4(world.x, world.y, world.z, 1)).ToVec3();
                const std::string what = name + " light " + std::to_string(light);
                expectBits(&object.objectSpaceLights[light].x, &carried.x, 3, what);
            }
        }
    }
}

// L adds the next light once per key-down message and goes back to one after the eighth; a digit
// held with Shift chooses the counts view's light among those lit, and leaves the stencil keys'
// digits alone.
TEST_F(SceneTest, LAddsALightAndShiftWithADigitChoosesTheCountedOne) {
    for (int expected : {2, 3, 4, 5, 6, 7, 8, 1, 2}) {
        Hold({'L'});
        AdvanceScene();
        EXPECT_EQ(scene.lightCount, expected);
        EXPECT_FALSE(appWindow.keys[unsigned('L')]);
        AdvanceScene();  // no new key-down: no step
        EXPECT_EQ(scene.lightCount, expected);
    }
    const struct {
        int digit, expected;
    } cases[] = {{'2', 1}, {'3', 1}, {'1', 0}, {'2', 1}};  // light 3 is not lit
    for (const auto& c : cases) {
        Hold({VK_SHIFT, c.digit});
        AdvanceScene();
        EXPECT_EQ(technique.countsLight, c.expected) << char(c.digit);
        EXPECT_FALSE(technique.twoSided) << "Shift+2 is not the two-sided key";
    }
    Hold({'2'});
    AdvanceScene();
    EXPECT_TRUE(technique.twoSided);
    EXPECT_EQ(technique.countsLight, 1);
}

// The table's lights stand inside the room, each in a colour of its own, and no torus on its
// path ever comes within reach of one: over the paths' periods, every torus's sphere stays
// clear of every light's sphere.
TEST_F(SceneTest, TheTablesLightsStandInTheRoomClearOfTheTori) {
    for (int light = 0; light < maxSceneLights; ++light) {
        const VEC3& p = sceneLights[light].position;
        EXPECT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), lightRoomBound) << light;
        for (int other = 0; other < light; ++other) {
            const COLOR4 &a = sceneLights[light].color, &b = sceneLights[other].color;
            EXPECT_GT(std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b), 0.5f) << light << " " << other;
        }
    }
    scene.lightCount = maxSceneLights;
    float closest = 1e9f;
    for (uint32_t ms = 0; ms < 32000; ms += 10) {
        HeadlessSetMilliseconds(ms);
        AdvanceScene();
        for (int n = 0; n < 4; ++n)
            for (int light = 1; light < maxSceneLights; ++light) {
                const VEC3 d = scene.objects[n].position - scene.lights[light].position;
                const float gap = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - casters[MeshIndexOf(n)].boundingRadius;
                closest = std::min(closest, gap);
            }
    }
    EXPECT_GT(closest, 2 * lightSphereRadius);
    scene.lightCount = 1;
}

// ---- Start-up without what the driver or the memory cannot give ------------------------------

namespace {

// A driver that lists every extension and has GL 4.5, but has neither glGenProgramsARB nor
// glActiveStencilFaceEXT nor glCreateShader.
void* LoaderWithoutProgramsOrTwoSidedStencil(const char* name) {
    // The std::string makes == compare the text and not the addresses. Other names are passed on,
    // so the rest of GL loads as usual.
    if (std::string(name) == "glGenProgramsARB" || std::string(name) == "glActiveStencilFaceEXT" ||
        std::string(name) == "glCreateShader")
        return nullptr;
    return PlatformGetProcAddress(name);
}

const char* const openBox = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                            "f 1 4 3 2\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
const char* const openReason = "the model is not closed (edges: 4 open)";
const std::string notOffered = std::string("<-> Vertex-program and geometry-shader volumes not offered: ") + openReason;

// The model the start-up loads; for a null text, no file of that name.
void LoadModel(const char* file, const char* text) {
    if (text) std::ofstream(file) << text;
    modelLoaderPath = MODEL_LOADER;
    commandLine.meshFile = file;
}

// The refusal of each extrusion with the model in place: the GPU's, or none; the CPU's volumes
// (the CPU path's and the hybrid one's) are never refused.
void ExpectTheGpuExtrusionsRefused(const char* refusal) {
    for (const char* name : {"vp-zfail-one", "gs-zpass-two", "cpu-zpass-one", "hybrid-zfail-two"}) {
        TECHNIQUE named;
        ASSERT_TRUE(ParseTechniqueName(name, &named));
        const bool cpuVolume = named.extrusion == EXTRUSION_CPU || named.extrusion == EXTRUSION_HYBRID;
        EXPECT_STREQ(RefusalWithModel(named), cpuVolume ? nullptr : refusal) << name;
    }
}

void ExpectTheModelInPlace(bool closed) {
    EXPECT_TRUE(scene.modelInPlace);
    EXPECT_EQ(casters[0].closed, closed);
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), notOffered), closed ? 0 : 1);
    ExpectTheGpuExtrusionsRefused(closed ? nullptr : openReason);
}

// The small tori drawn, the large ones whose caster failed never, on either extrusion.
void ExpectOnlyTheSmallToriDrawn() {
    ASSERT_TRUE(casters[0].IsComplete());
    ASSERT_FALSE(casters[1].IsComplete());
    for (bool vertexProgram : {false, true}) {
        technique.extrusion = vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
        HeadlessSetMilliseconds(3000);
        AdvanceScene();
        DrawFrame(scene, technique);
        EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{}) << vertexProgram;
        const std::vector<unsigned char> pixels = ReadColour();
        int red = 0, green = 0;
        for (int y = 0; y < 480 - 100; ++y)  // below the overlay, whose third line is green
            for (int x = 0; x < 640; ++x) {
                const unsigned char* p = &pixels[4 * (y * 640 + x)];
                red += p[0] > 100 && p[1] < 60 && p[2] < 60;
                green += p[1] > 100 && p[0] < 60 && p[2] < 60;
            }
        EXPECT_GT(red, 1000) << vertexProgram;  // the small tori are there
        EXPECT_EQ(green, 0) << vertexProgram;   // the large ones are not
    }
    technique.extrusion = EXTRUSION_CPU;
}

// A start-up short of something: the folder, the driver, the memory or the model. What is set up
// before it; whether it starts; the lines the run log must hold, in this order among others; the
// extrusions and two-sided stencil it offers; and what else the case shows once started.
struct START_UP_CASE {
    const char* name;
    bool programTexts;  // copied into the folder
    void (*arrange)();
    bool starts;
    std::vector<std::string> logged;
    bool twoSided, vertexProgram, geometryShader, hybrid;
    void (*check)();
};
void PrintTo(const START_UP_CASE& c, std::ostream* os) { *os << c.name; }

const START_UP_CASE startUpCases[] = {
    // No program texts in the folder: they must not be needed, or even looked for.
    {"WithoutVertexProgramsOrTwoSidedStencilTheRestRuns", false,
     [] { extensionLoader = LoaderWithoutProgramsOrTwoSidedStencil; }, true,
     {"<!> EXT_stencil_two_side unsupported!", "<-> EXT_stencil_wrap supported!", "<!> ARB_vertex_program unsupported!",
      "<!> Geometry shaders unsupported!"},
     false, false, false, false,
     [] {
         EXPECT_EQ(shadowVolumeProgram, 0u);
         EXPECT_EQ(lightingProgram, 0u);
     }},
    {"AGeometryShaderTheDriverRejectsIsNotOfferedAndTheRestRuns", true,
     [] { std::ofstream("shadow volume GS.txt") << "#version 150 compatibility\nvoid main() { nonsense; }\n"; }, true,
     {"<-> Geometry shaders supported!", "<!> Shader error in shadow volume GS.txt:"}, true, true, false, true,
     [] {
         EXPECT_EQ(geometryShaderProgram, 0u);
         TECHNIQUE shader;
         ASSERT_TRUE(ParseTechniqueName("gs-zfail-one", &shader));
         EXPECT_STREQ(MissingExtensions(shader), "geometry shaders (OpenGL 3.2 or later, compatibility profile)");
     }},
    // The driver keeps EXT_stencil_two_side but lists no EXT_stencil_wrap, whose wrapping
    // operations the two-sided count needs. Read once, when the first context is made.
    {"WithoutStencilWrapTwoSidedStencilIsNotOffered", true,
     [] { ASSERT_EQ(setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_stencil_wrap", 1), 0); }, true,
     {"<-> EXT_stencil_two_side supported!", "<!> EXT_stencil_wrap unsupported!"}, false, true, true, true,
     [] { EXPECT_TRUE(hasExtStencilTwoSide); }},
    // A text the driver rejects of the hybrid program or of the captured volume's shaders takes
    // that alone away: the hybrid extrusion is not offered, or the geometry shader runs for
    // every draw of a volume.
    {"AHybridProgramTheDriverRejectsTakesAwayTheHybridExtrusionAlone", true,
     [] { std::ofstream("hybrid volume VP.txt") << "!!ARBvp1.0\nnonsense;\nEND\n"; }, true,
     {"<!> Hybrid volumes not offered: hybrid volume VP.txt was not loaded"}, true, true, true, false,
     [] { EXPECT_TRUE(geometryShaderCaptureOn); }},
    {"ACapturedVolumeShaderTheDriverRejectsLeavesTheGeometryShaderRunTwice", true,
     [] { std::ofstream("captured volume GS.txt") << "#version 150 compatibility\nvoid main() { nonsense; }\n"; },
     true, {"<!> Shader error in captured volume GS.txt:"}, true, true, true, true,
     [] {
         EXPECT_FALSE(geometryShaderCaptureOn);
         TECHNIQUE shader;
         ASSERT_TRUE(ParseTechniqueName("gs-zfail-one", &shader));
         DrawFrame(scene, shader);
     }},
    // The first torus builds; the second runs out of memory.
    {"ACasterThatFailedToBuildIsNeverDrawn", true, [] { casterBuildsBeforeFailure = 1; }, true,
     {"<!> Unable to allocate memory for a caster of 1152 triangles"}, true, true, true, true,
     ExpectOnlyTheSmallToriDrawn},
    // A model in the tori's place: loaded and logged; a closed one extruded by every path, one
    // that is not closed by the CPU's volumes alone (the CPU path and the hybrid one), the others
    // refused with the reason.
    {"AnOpenModelTakesTheToriPlaceForTheCpuAlone", true, [] { LoadModel("open.obj", openBox); }, true,
     {"<-> Loaded Model: open.obj, 10 triangles; edges 13 closed, 4 open, 0 one way, 0 with three or more faces",
      notOffered},
     true, false, false, true, [] { ExpectTheModelInPlace(false); }},
    // After the open model's start-up and shut-down in the same process: what the second builds
    // replaces what the first released.
    {"AClosedModelAfterAnOpenOneTakesTheToriPlaceForEveryExtrusion", true,
     [] {
         LoadModel("open.obj", openBox);
         errorLog.Init("Error Log.txt");
         ASSERT_TRUE(InitDemo() && InitGLState());
         ShutDown();
         LoadModel("closed.obj", (std::string(openBox) + "f 5 6 7 8\n").c_str());
     },
     true,
     {"<-> Loaded Model: closed.obj, 12 triangles; edges 18 closed, 0 open, 0 one way, 0 with three or more faces"},
     true, true, true, true, [] { ExpectTheModelInPlace(true); }},
    {"AModelTheLoaderRefusesEndsTheStartUp", false, [] { LoadModel("absent.obj", nullptr); }, false,
     {"<!> Unable to load model absent.obj: No such file or directory"}, false, false, false, false,
     [] { EXPECT_FALSE(scene.modelInPlace); }},
};

// The first of the lines that the run log does not hold after the ones before it, in order;
// empty when it holds them all.
std::string FirstLineNotLogged(const std::vector<std::string>& lines) {
    const std::vector<std::string> log = LogLines();
    auto at = log.begin();
    for (const std::string& line : lines) {
        at = std::find(at, log.end(), line);
        if (at == log.end()) return line;
    }
    return "";
}

class StartUpTest : public ScratchTest, public ::testing::WithParamInterface<START_UP_CASE> {
protected:
    void TearDown() override {
        if (appWindow.windowHandle) ShutDown();
        extensionLoader = PlatformGetProcAddress;
        commandLine.meshFile.clear();
        modelLoaderPath.clear();
        scene.modelInPlace = false;
        casterBuildsBeforeFailure = -1;
        unsetenv("MESA_EXTENSION_OVERRIDE");
        ScratchTest::TearDown();
    }
};

}  // namespace

// What the start-up lacks it logs and never offers, by its keys or otherwise, and the rest runs.
TEST_P(StartUpTest, LogsWhatItLacksAndOffersOnlyTheRest) {
    const START_UP_CASE& c = GetParam();
    PlatformSelectHeadless();
    if (c.programTexts) CopyProgramTexts();
    c.arrange();
    errorLog.Init("Error Log.txt");
    const bool started = InitDemo() && InitGLState();
    EXPECT_EQ(started, c.starts);
    EXPECT_EQ(FirstLineNotLogged(c.logged), "");
    if (!started) {
        c.check();
        return;
    }
    EXPECT_EQ(twoSidedStencilAvailable, c.twoSided);
    EXPECT_EQ(vertexProgramAvailable, c.vertexProgram);
    EXPECT_EQ(geometryShaderAvailable, c.geometryShader);
    EXPECT_EQ(hybridAvailable, c.hybrid);
    c.check();
    // Each key from the technique the start-up chose.
    const TECHNIQUE chosen = technique;
    Hold({'2'});
    AdvanceScene();
    EXPECT_EQ(technique.twoSided, c.twoSided);
    technique = chosen;
    Hold({'V'});
    AdvanceScene();
    EXPECT_EQ(technique.extrusion, c.vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU);
    technique = chosen;
    Hold({'H'});
    AdvanceScene();
    EXPECT_EQ(technique.extrusion, c.geometryShader ? EXTRUSION_GEOMETRY_SHADER : EXTRUSION_CPU);
    technique = chosen;
    Hold({'B'});
    AdvanceScene();
    EXPECT_EQ(technique.extrusion, c.hybrid ? EXTRUSION_HYBRID : EXTRUSION_CPU);
    DrawFrame(scene, technique);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, StartUpTest, ::testing::ValuesIn(startUpCases),
                         [](const ::testing::TestParamInfo<START_UP_CASE>& info) { return info.param.name; });
