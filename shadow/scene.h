// What the frame draws: the room, the objects with the casters they are drawn with, the light
// and the camera. One value, read by every pass; the demo keeps one and moves it every frame
// (app/scene.h), the tour and the tests place their own.
#pragma once

#include "math/interactor.h"
#include "math/mat44.h"
#include "math/vectors.h"

#include <GL/gl.h>

class CASTER;

// One placed caster.
class SCENE_OBJECT {
public:
    VEC3 position;          // world position of the caster's centre
    float angle = 0;        // spin about the caster's own z axis (the room's vertical), degrees
    COLOR4 color;
    VEC3 objectSpaceLight;  // the light in the caster's mesh space, this frame
    CASTER* caster = nullptr;  // none, or one that did not build: left out of every pass
};

// Places an object on the current modelview matrix: the same transform in every pass.
void ApplyPlacement(const SCENE_OBJECT& object);

const int sceneObjectCount = 4;

struct SCENE {
    SCENE_OBJECT objects[sceneObjectCount];
    bool modelInPlace = false;  // the casters are a model's, in the tori's place: the overlay names its volume
    VEC3 lightPosition;         // world space
    COLOR4 lightColor;
    GLuint lightSphereList = 0;  // the light drawn as a small sphere; none: not drawn
    INTERACTOR camera;           // its viewMatrix is the frame's world-to-eye matrix
    MAT44 projection;            // the infinite-far-plane projection
    const char* notice = nullptr;  // a line the overlay shows at its foot: why a key did nothing
};

// The object's caster, when it is there to be drawn.
const CASTER* DrawnCaster(const SCENE_OBJECT& object);
