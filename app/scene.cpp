#include "app/scene.h"

#include "app/globals.h"

#include <cmath>

namespace {

const double pi = 3.141592653589793;

// A key's entry by its virtual-key code; letters and digits are their characters.
bool& Key(unsigned char code) { return appWindow.keys[code]; }

// How long the overlay says why a key did nothing, and until when it says it.
const uint32_t noticeMs = 2000;
uint32_t noticeUntil = 0;

void Explain(const char* why) { ShowNotice(why, noticeMs); }

// Why the key of an extrusion the start-up did not offer does nothing.
const char* WhyNotOffered(char key) {
    const bool openModel = scene.modelInPlace && !casters[0].closed;
    if (key == 'V') return openModel ? "V does nothing: the model is not closed" : "V does nothing: no GL_ARB_vertex_program";
    if (key == 'B') return "B does nothing: no GL_ARB_vertex_program";
    return openModel ? "H does nothing: the model is not closed" : "H does nothing: no geometry shaders (GL 3.2)";
}

// The keys that act once per key-down message, as F1: the entry is set again only by the next one.
void ApplyStepKeys() {
    if (Key('Z')) {
        technique.zPassEverywhere = !technique.zPassEverywhere;
        Key('Z') = false;
    }
    if (Key('D')) {
        technique.view = NextDebugView(technique.view);
        Key('D') = false;
    }
    if (Key('M')) {
        technique.modulative = !technique.modulative;
        Key('M') = false;
    }
    // On a model that is not closed, the robust volume (the one chosen) or the classic one.
    if (Key('R')) {
        if (scene.modelInPlace && !casters[0].closed)
            technique.volume = technique.volume == MODEL_VOLUME_CLASSIC ? MODEL_VOLUME_CHOSEN : MODEL_VOLUME_CLASSIC;
        else
            Explain("R does nothing: only a model that is not closed has two volumes");
        Key('R') = false;
    }
    // L adds the next light of the table, and after the last goes back to one.
    if (Key('L')) {
        scene.lightCount = scene.lightCount % maxSceneLights + 1;
        Key('L') = false;
    }
}

// The stencil's and the extrusion's keys, each offering only what the start-up found.
void ApplyTechniqueKeys() {
    // With Shift held a digit chooses the light whose count the counts view shows, one that is lit.
    if (Key(VK_SHIFT)) {
        for (int light = 0; light < scene.lightCount; ++light)
            if (Key(static_cast<unsigned char>('1' + light))) technique.countsLight = light;
    } else {
        if (Key('1')) technique.twoSided = false;
        if (Key('2')) {
            if (twoSidedStencilAvailable)
                technique.twoSided = true;
            else
                Explain("2 does nothing: no two-sided stencil with wrap");
        }
    }
    if (Key('V')) {
        if (vertexProgramAvailable)
            technique.extrusion = EXTRUSION_VERTEX_PROGRAM;
        else
            Explain(WhyNotOffered('V'));
    }
    if (Key('H')) {
        if (geometryShaderAvailable)
            technique.extrusion = EXTRUSION_GEOMETRY_SHADER;
        else
            Explain(WhyNotOffered('H'));
    }
    if (Key('B')) {
        if (hybridAvailable)
            technique.extrusion = EXTRUSION_HYBRID;
        else
            Explain(WhyNotOffered('B'));
    }
    if (Key('S')) technique.extrusion = EXTRUSION_CPU;
}

// The keyboard controls, tested in this order on the held state of every key, so that of two
// keys held together the later row wins.
void ApplyKeys() {
    if (Key('P')) demoClock.Pause();
    if (Key('U')) demoClock.Resume();
    ApplyStepKeys();
    if (Key('F')) {
        technique.zFail = true;
        technique.zPassEverywhere = false;
    }
    if (Key('G')) {
        technique.zFail = false;
        technique.zPassEverywhere = false;
    }
    ApplyTechniqueKeys();
    // A fixed step per frame; the bound is tested first, so the light may end one step past it.
    VEC3& light = scene.lights[0].position;
    if (Key(VK_UP) && light.y < lightRailTop) light.y += 0.05f;
    if (Key(VK_DOWN) && light.y > -lightRailTop) light.y -= 0.05f;
}

// The spin in degrees at clock time t (milliseconds), reduced to [0, 360) while still in double
// precision: a float that kept growing would turn in steps of half a degree after 17 hours.
float SpinAngle(double t, double millisecondsPerDegree) {
    return static_cast<float>(std::fmod(t / millisecondsPerDegree, 360.0));
}

// The paths are functions of clock time alone, so the tori move at the same speed at any
// frame rate.
void Animate(int n, SCENE_OBJECT& object) {
    const double phase = pi * n;
    if (n < 2) {
        object.position.x = 2 * static_cast<float>(std::sin(demoClock.GetTime() / 1000 + phase));
        object.position.y = 0;
        object.position.z = 2 * static_cast<float>(std::cos(demoClock.GetTime() / 1000 + phase));
        object.angle = SpinAngle(demoClock.GetTime(), 15);
    } else {
        object.position.x = 4 * static_cast<float>(std::sin(phase - demoClock.GetTime() / 800));
        object.position.y = static_cast<float>(std::sin(phase - demoClock.GetTime() / 300));
        object.position.z = 4 * static_cast<float>(std::cos(phase - demoClock.GetTime() / 800));
        // 2513.2742 is 800 pi: the spin in degrees equals the orbit angle in radians.
        object.angle = SpinAngle(demoClock.GetTime(), 2513.2742 / 180);
    }
}

// The lights in the object's mesh space: the world lights carried back through the inverse of
// the placement.
void CarryLightsIntoObject(SCENE_OBJECT& object) {
    const MAT44 inversePlacement = InversePlacement(object).matrix;
    for (int n = 0; n < scene.lightCount; ++n) {
        const VEC3& world = scene.lights[n].position;
        object.objectSpaceLights[n] = (inversePlacement * VEC4(world.x, world.y, world.z, 1)).ToVec3();
    }
}

}  // namespace

void ShowNotice(const char* line, uint32_t forMs) {
    scene.notice = line;
    noticeUntil = PlatformMilliseconds() + forMs;
}

void AdvanceScene() {
    if (scene.notice && PlatformMilliseconds() >= noticeUntil) scene.notice = nullptr;
    appWindow.UpdateInput();
    scene.camera.Update();
    ApplyKeys();
    for (int n = 0; n < sceneObjectCount; ++n) {
        Animate(n, scene.objects[n]);
        CarryLightsIntoObject(scene.objects[n]);
    }
}

void PlaceScene(const SCENE_PLACEMENT& placement) {
    demoClock.SetTime(placement.timeMs);
    scene.lights[0].position.y = placement.lightY;
    scene.lightCount = placement.lightCount;
    for (int n = 1; n < maxSceneLights; ++n)
        scene.lights[n] = n - 1 < placement.lightsGiven ? placement.givenLights[n - 1] : sceneLights[n];
    AdvanceScene();
    scene.camera.yaw = placement.yaw;
    scene.camera.pitch = placement.pitch;
    scene.camera.distance = placement.distance;
}
