// The scene: the four placed tori, and the per-frame update that moves them, applies the
// keyboard controls and carries the light into each torus's own coordinates.
#pragma once

#include "math/vectors.h"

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
