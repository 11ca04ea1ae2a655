// What a viewer must see: the frame's shadows worked out by casting rays through the scene,
// apart from the stencil code, and compared with the shadows a frame drew.
#pragma once

#include "app/scene.h"
#include "math/mat44.h"
#include "shadow/scene.h"
#include "math/vectors.h"

#include <vector>

// One placed torus, or the model in its place: its caster, the placement of SCENE_OBJECT
// (position, spin in degrees), and the light in the mesh's own space, as the frame's
// silhouettes see it.
struct REFERENCE_TORUS {
    const CASTER* caster = nullptr;
    bool model = false;  // a model's faces shadow whichever way they face
    VEC3 position;
    float angle = 0;
    VEC3 objectSpaceLight;
};

// Everything the rays need: the frame's view (a rigid world-to-eye matrix) and perspective
// projection, the light in world space, the tori and the picture's size.
struct REFERENCE_SCENE {
    MAT44 view, projection;
    VEC3 light;
    std::vector<REFERENCE_TORUS> tori;
    int width = windowWidth, height = windowHeight;
};

// The scene as the frame draws it, after the frame's camera set-up; objects whose caster did not
// build are left out, as the frame leaves them out.
REFERENCE_SCENE ReferenceSceneOf(const SCENE& scene);

// What the ray through a pixel's centre meets first beyond the near plane.
enum REFERENCE_SURFACE : unsigned char {
    SURFACE_TORUS_0 = 0,  // 0 to 3: the torus of that index in REFERENCE_SCENE::tori
    SURFACE_ROOM = 4,
    SURFACE_LIGHT = 5,    // the light's sphere
    SURFACE_NOTHING = 6,
};

enum REFERENCE_SHADE : unsigned char {
    SHADE_LIT,
    SHADE_SHADOW,
    SHADE_EITHER,  // a torus face within the silhouette test's 0.01 of facing the light decides it
};

struct REFERENCE_PIXEL {
    unsigned char surface = SURFACE_NOTHING;
    unsigned char shade = SHADE_LIT;
    float distance = 0;  // from the eye to the point met
    VEC3 point;          // the point met, world space
};

class SHADOW_REFERENCE {
public:
    // Casts one ray per pixel (and one from every point met towards the light) on a few threads.
    void Cast(const REFERENCE_SCENE& scene);
    int width = 0, height = 0;
    std::vector<REFERENCE_PIXEL> pixels;  // rows from the top, as the tour's pictures
};

struct VERIFY_COUNTS {
    long compared = 0;
    long disagree = 0;
    long litInShadow = 0;         // the frame shows lit where the reference has shadow
    long shadowInLit = 0;         // the frame shows shadow where the reference has light
    long litInShadowOnWalls = 0;  // of litInShadow, on the room's walls
    double Agreement() const { return compared ? 1 - static_cast<double>(disagree) / static_cast<double>(compared) : 0; }
};

// Compares the shadows of a frame (RGB rows from the top, the reference's size) with the
// reference. floor is the same frame drawn without its stencil pass, ambient the ambient pass
// alone: the frame is in shadow where it is darker than the floor, and a pixel whose floor and
// ambient colours are equal shows nothing either way. With marked given, it receives the frame
// with every disagreeing pixel painted: magenta for lit in shadow, cyan for shadow in the light.
VERIFY_COUNTS CompareWithReference(const SHADOW_REFERENCE& reference, const unsigned char* frame,
                                   const unsigned char* floor, const unsigned char* ambient,
                                   std::vector<unsigned char>* marked);
