#include "app/scene.h"

#include "app/globals.h"

#include <GL/gl.h>
#include <cmath>

namespace {

const double pi = 3.141592653589793;

// A key's entry by its virtual-key code; letters and digits are their characters.
bool& Key(unsigned char code) { return appWindow.keys[code]; }

// The keyboard controls, tested in this order on the held state of every key, so that of two
// keys held together the later row wins.
void ApplyKeys() {
    if (Key('P')) demoClock.Pause();
    if (Key('U')) demoClock.Resume();
    // One step per key-down message, as F1: the entry is set again only by the next one.
    if (Key('Z')) {
        zPassEverywhere = !zPassEverywhere;
        Key('Z') = false;
    }
    if (Key('D')) {
        debugView = NextDebugView(debugView);
        Key('D') = false;
    }
    if (Key('M')) {
        useModulativeLighting = !useModulativeLighting;
        Key('M') = false;
    }
    if (Key('R')) {
        useRobustVolume = !useRobustVolume;
        Key('R') = false;
    }
    if (Key('F')) {
        useZFail = true;
        zPassEverywhere = false;
    }
    if (Key('G')) {
        useZFail = false;
        zPassEverywhere = false;
    }
    if (Key('1')) useTwoSidedStencil = false;
    if (Key('2') && twoSidedStencilAvailable) useTwoSidedStencil = true;
    // One extrusion at a time: each key leaves the others.
    if (Key('V') && vertexProgramAvailable) {
        useVertexProgram = true;
        useGeometryShader = false;
    }
    if (Key('H') && geometryShaderAvailable) {
        useGeometryShader = true;
        useVertexProgram = false;
    }
    if (Key('S')) useVertexProgram = useGeometryShader = false;
    // A fixed step per frame; the bound is tested first, so the light may end one step past it.
    if (Key(VK_UP) && lightPosition.y < lightRailTop) lightPosition.y += 0.05f;
    if (Key(VK_DOWN) && lightPosition.y > -lightRailTop) lightPosition.y -= 0.05f;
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

// The light in the object's mesh space: the world light carried back through the inverse of
// the placement, composed on the modelview stack and read back.
void CarryLightIntoObject(SCENE_OBJECT& object) {
    MAT44 inversePlacement;
    glPushMatrix();
    glLoadIdentity();
    glRotatef(-object.angle, 0, 0, 1);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(-object.position.x, -object.position.y, -object.position.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, inversePlacement.entries);
    glPopMatrix();
    VEC4 light = {lightPosition.x, lightPosition.y, lightPosition.z, 1};
    object.objectSpaceLight = (inversePlacement * light).ToVec3();
}

}  // namespace

void ApplyPlacement(const SCENE_OBJECT& object) {
    glTranslatef(object.position.x, object.position.y, object.position.z);
    glRotatef(90, 1, 0, 0);
    glRotatef(object.angle, 0, 0, 1);
}

void AdvanceScene() {
    appWindow.UpdateInput();
    camera.Update();
    ApplyKeys();
    for (int n = 0; n < 4; ++n) {
        Animate(n, sceneObjects[n]);
        CarryLightIntoObject(sceneObjects[n]);
    }
}

void PlaceScene(const SCENE_PLACEMENT& placement) {
    demoClock.SetTime(placement.timeMs);
    lightPosition.y = placement.lightY;
    AdvanceScene();
    camera.yaw = placement.yaw;
    camera.pitch = placement.pitch;
    camera.distance = placement.distance;
}
