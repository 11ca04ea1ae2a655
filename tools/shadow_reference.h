// What a viewer must see: the frame's shadows worked out by casting rays through the scene,
// apart from the stencil code, and compared with the shadows a frame drew.
#pragma once

#include "app/scene.h"
#include "math/mat44.h"
#include "shadow/scene.h"
#include "math/vectors.h"

#include <vector>

// One placed torus, or the model in its place: its caster, the placement of SCENE_OBJECT
// (position, spin in degrees), and the lights in the mesh's own space, as the frame's
// silhouettes see them.
struct REFERENCE_TORUS {
    const CASTER* caster = nullptr;
    bool model = false;  // a model's faces shadow whichever way they face
    VEC3 position;
    float angle = 0;
    VEC3 objectSpaceLights[maxSceneLights];
};

// Everything the rays need: the frame's view (a rigid world-to-eye matrix) and perspective
// projection, the lights in world space, the tori and the picture's size.
struct REFERENCE_SCENE {
    MAT44 view, projection;
    VEC3 lights[maxSceneLights];
    int lightCount = 1;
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
    SURFACE_LIGHT = 5,    // a light's sphere
    SURFACE_NOTHING = 6,
};

enum REFERENCE_SHADE : unsigned char {
    SHADE_LIT,
    SHADE_SHADOW,
    SHADE_EITHER,  // a torus face within the silhouette test's 0.01 of facing the light decides it
};

struct REFERENCE_PIXEL {
    unsigned char surface = SURFACE_NOTHING;
    unsigned char shade[maxSceneLights] = {};  // per light, light 1 first: SHADE_LIT, ...
    float distance = 0;  // from the eye to the point met
    VEC3 point;          // the point met, world space
};

class SHADOW_REFERENCE {
public:
    // Casts one ray per pixel (and one from every point met towards each light) on a few threads.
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

// Compares the shadows of one light (0 for light 1) in a frame (RGB rows from the top, the
// reference's size) with the reference's. floor is the same frame drawn without that light's
// stencil pass, ambient the same frame with everything in that light's shadow (its light left
// out, or darkened everywhere): the frame is in the light's shadow where it is darker than the
// floor, and a pixel whose floor and ambient colours are equal shows nothing either way. The
// other lights are drawn alike in all three, so they cancel. With marked given, every
// disagreeing pixel is painted into it, magenta for lit in shadow, cyan for shadow in the
// light, over the frame where it is empty, or over the marks of another light's comparison.
VERIFY_COUNTS CompareWithReference(const SHADOW_REFERENCE& reference, const unsigned char* frame,
                                   const unsigned char* floor, const unsigned char* ambient,
                                   std::vector<unsigned char>* marked, int light = 0);
