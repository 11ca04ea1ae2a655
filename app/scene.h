// The demo's scene as it moves: the per-frame update that moves the four tori, applies the
// keyboard controls and carries the lights into each torus's own coordinates.
#pragma once

#include "math/vectors.h"
#include "shadow/room.h"
#include "shadow/scene.h"

#include <cstdint>

// The scene's fixed shape, for the program, the tools and the reference that checks them.
struct TORUS_SHAPE {
    float tubeRadius, ringRadius;
    // The sphere about the centre that holds the whole torus.
    constexpr float BoundingRadius() const { return ringRadius + tubeRadius; }
};
constexpr TORUS_SHAPE torusShapes[2] = {{0.35f, 0.7f}, {0.3f, 1.0f}};  // by mesh
constexpr int windowWidth = 640, windowHeight = 480;
constexpr float lightRailTop = 4.5f;      // light 1 moves on the vertical axis, -4.5 to 4.5
// A light's sphere stays inside the walls: no coordinate of a light beyond this.
constexpr float lightRoomBound = roomHalfSize - static_cast<float>(lightSphereRadius);
constexpr float cameraMinDistance = 3, cameraMaxDistance = 25, cameraStartDistance = 12;

// Where and when a frame is seen: the animation time, light 1's height, the camera and the lights.
struct SCENE_PLACEMENT {
    uint32_t timeMs = 0;
    float lightY = 0;
    double yaw = 0, pitch = 0;
    float distance = cameraStartDistance;
    int lightCount = 1;  // the first of sceneLights, light 1 first
    // Lights 2 onwards given in place of the table's, in order: the first lightsGiven of these.
    int lightsGiven = 0;
    SCENE_LIGHT givenLights[maxSceneLights - 1] = {};
};

// The animation clock set to read the placement's time (held there when it is paused), light 1
// at its height and the placement's lights, the scene update run, then the camera placed: with
// no button held the update leaves the camera alone, and with one the placement still wins.
void PlaceScene(const SCENE_PLACEMENT& placement);

// The caster an object is drawn with, by the object's index: objects 0 and 1 the smaller
// torus's, 2 and 3 the larger one's.
inline int MeshIndexOf(int object) { return object < 2 ? 0 : 1; }

// Puts the line at the overlay's foot (scene.notice) for forMs, or until another takes its
// place; null clears it. The line must last as long.
void ShowNotice(const char* line, uint32_t forMs);

// The per-frame update, between the message pump and the frame's drawing.
void AdvanceScene();
