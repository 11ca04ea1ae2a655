// The scene: the four placed tori, and the per-frame update that moves them, applies the
// keyboard controls and carries the light into each torus's own coordinates.
#pragma once

#include "math/vectors.h"

#include <cstdint>

// The scene's fixed shape, for the program, the tools and the reference that checks them.
struct TORUS_SHAPE {
    float tubeRadius, ringRadius;
    // The sphere about the centre that holds the whole torus.
    constexpr float BoundingRadius() const { return ringRadius + tubeRadius; }
};
constexpr TORUS_SHAPE torusShapes[2] = {{0.35f, 0.7f}, {0.3f, 1.0f}};  // by mesh
constexpr float roomHalfSize = 5;         // the room is the cube from -5 to 5 on every axis
constexpr double lightSphereRadius = 0.1;
constexpr int windowWidth = 640, windowHeight = 480;
constexpr float lightRailTop = 4.5f;      // the light moves on the vertical axis, -4.5 to 4.5
constexpr float cameraMinDistance = 3, cameraMaxDistance = 25, cameraStartDistance = 12;

// Where and when a frame is seen: the animation time, the light's height and the camera.
struct SCENE_PLACEMENT {
    uint32_t timeMs = 0;
    float lightY = 0;
    double yaw = 0, pitch = 0;
    float distance = cameraStartDistance;
};

// The animation clock set to read the placement's time (held there when it is paused) and the
// light at its height, the scene update run, then the camera placed: with no button held the
// update leaves the camera alone, and with one the placement still wins.
void PlaceScene(const SCENE_PLACEMENT& placement);

// One placed torus. Objects 0 and 1 use torusMeshes[0], objects 2 and 3 torusMeshes[1].
class SCENE_OBJECT {
public:
    VEC3 position;          // world position of the torus centre
    float angle = 0;        // spin about the torus's own z axis (the room's vertical), degrees
    COLOR4 color;
    VEC3 objectSpaceLight;  // lightPosition in the torus's mesh space, this frame
};

extern SCENE_OBJECT sceneObjects[4];

// The mesh an object is drawn with, by the object's index.
inline int MeshIndexOf(int object) { return object < 2 ? 0 : 1; }

// Places an object on the current modelview matrix: the same transform in every pass.
void ApplyPlacement(const SCENE_OBJECT& object);

// The per-frame update, between the message pump and the frame's drawing.
void AdvanceScene();
