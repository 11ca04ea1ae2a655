// What the frame draws: the room, the objects with the casters they are drawn with, the lights
// and the camera. One value, read by every pass; the demo keeps one and moves it every frame
// (app/scene.h), the tour and the tests place their own.
#pragma once

#include "math/interactor.h"
#include "math/mat44.h"
#include "math/transform.h"
#include "math/vectors.h"

#include <GL/gl.h>

class CASTER;

// One point light: where it stands and its colour.
struct SCENE_LIGHT {
    VEC3 position;  // world space
    COLOR4 color;
};

const int maxSceneLights = 8;

// The lights the scene may have, in the order the L key and --lights N add them. Light 1 is the
// white light on the room's vertical axis that the Up and Down keys move (it starts at the
// centre); the others stand still, in distinct saturated colours, inside the room above and
// below the tori's paths (those run within 2.3 of the floor's height 0), so that no torus ever
// passes through a light.
inline const SCENE_LIGHT sceneLights[maxSceneLights] = {
    {VEC3(0, 0, 0), COLOR4(1, 1, 1, 1) / 1.5f},
    {VEC3(3, 3.5f, 3), COLOR4(0.8f, 0, 0, 1)},          // red
    {VEC3(-3, 3.5f, -3), COLOR4(0, 0.3f, 0.9f, 1)},      // blue
    {VEC3(-3, 3.5f, 3), COLOR4(0, 0.8f, 0, 1)},          // green
    {VEC3(3, -3.5f, -3), COLOR4(0.8f, 0.8f, 0, 1)},      // yellow
    {VEC3(-3, -3.5f, 3), COLOR4(0, 0.8f, 0.8f, 1)},      // cyan
    {VEC3(3, -3.5f, 3), COLOR4(0.8f, 0, 0.8f, 1)},       // magenta
    {VEC3(-3, -3.5f, -3), COLOR4(1, 0.4f, 0, 1)},        // orange
};

// One placed caster.
class SCENE_OBJECT {
public:
    VEC3 position;          // world position of the caster's centre
    float angle = 0;        // spin about the caster's own z axis (the room's vertical), degrees
    COLOR4 color;
    VEC3 objectSpaceLights[maxSceneLights];  // each of the scene's lights in the caster's mesh space, this frame
    CASTER* caster = nullptr;  // none, or one that did not build: left out of every pass
};

// A light's colour at full strength, its brightest component 1: the light's highlight (light
// 1's two-thirds white gives white) and its tint in the volumes view. Black stays black.
COLOR4 FullStrength(const COLOR4& color);

// The object placed on the transform given (the view, or the identity for world coordinates):
// the same placement in every pass.
TRANSFORM PlacedOn(TRANSFORM on, const SCENE_OBJECT& object);
// World coordinates into the object's mesh space: the placement's steps undone in reverse.
TRANSFORM InversePlacement(const SCENE_OBJECT& object);

const int sceneObjectCount = 4;

struct SCENE {
    SCENE_OBJECT objects[sceneObjectCount];
    bool modelInPlace = false;  // the casters are a model's, in the tori's place: the overlay names its volume
    SCENE_LIGHT lights[maxSceneLights];  // the first lightCount are lit, light 1 first
    int lightCount = 1;
    GLuint lightSphereList = 0;  // each light drawn as a small sphere; none: not drawn
    INTERACTOR camera;           // its viewMatrix is the frame's world-to-eye matrix
    MAT44 projection;            // the infinite-far-plane projection
    const char* notice = nullptr;  // a line the overlay shows at its foot: why a key did nothing
};

// The world-to-eye transform the frame draws the room and the lights with, and places the
// objects on: the camera's view multiplied onto the identity.
TRANSFORM ViewTransform(const SCENE& scene);

// The object's caster, when it is there to be drawn.
const CASTER* DrawnCaster(const SCENE_OBJECT& object);
