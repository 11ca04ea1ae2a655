// One frame of the shadowed scene. Additive lighting draws it in three passes: ambient light
// with depth, shadow volumes counted into the stencil buffer, full light where the count is 0.
// Modulative lighting draws full light with depth, the same count, and darkens the pixels whose
// count is not 0. With several lights the count and the light (or the darkening) are drawn once
// per light, in the lights' order.
//
// RenderFrame draws a scene with a technique, both given as values (shadow/scene.h,
// shadow/technique.h), through the renderer chosen at start-up (shadow/renderer.h), which
// draws what each pass asks for. It runs the passes a set names, in frame order, and leaves the frame unpresented,
// so that a tool or a test draws the frame itself, or a part of it, and looks at the buffers
// between passes through the hooks; FinishFrame presents it. DrawFrame is the two.
#pragma once

#include "shadow/scene.h"
#include "shadow/technique.h"

#include <GL/gl.h>

// In the order RenderFrame runs them. A frame of one method names its three of the first five.
enum FRAME_PASS {
    PASS_AMBIENT,      // additive: the scene in ambient light, laying down the depth
    PASS_FULL_LIGHT,   // modulative: the scene at full light, laying down the depth
    // The next three once per light:
    PASS_STENCIL,      // the light's volumes counted per pixel
    PASS_LIT,          // additive: the light where its count is 0 (everywhere without a count)
    PASS_DARKENING,    // modulative: darkened where the count is not 0 (everywhere without a count)
    PASS_DEBUG_VIEW,   // debugView over the lit frame
    PASS_LIGHT_SPHERE, // the lights themselves
    PASS_OVERLAY,      // the lines of text
    PASS_COUNT
};

// Each pass's name, as a GL capture shows its debug group: "ambient", "stencil", "lit", ...
extern const char* const framePassNames[PASS_COUNT];

// A set of passes, one bit per FRAME_PASS.
using FRAME_PASSES = unsigned int;
constexpr FRAME_PASSES PassBit(FRAME_PASS pass) { return 1u << pass; }
const FRAME_PASSES additivePasses = PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL) | PassBit(PASS_LIT);
const FRAME_PASSES modulativePasses = PassBit(PASS_FULL_LIGHT) | PassBit(PASS_STENCIL) | PassBit(PASS_DARKENING);

// The passes of the technique's frame: the lighting method's three, the debug view when one is
// on, the light sphere and the overlay.
FRAME_PASSES FramePasses(const TECHNIQUE& technique);
// That frame with nothing in shadow: no count, and for modulative lighting nothing darkened.
// The floor no shadow technique can beat.
FRAME_PASSES UnshadowedPasses(const TECHNIQUE& technique);
// That frame with everything in shadow: the ambient pass alone, or the full light darkened
// everywhere. What every pixel looks like in shadow.
FRAME_PASSES ShadowedPasses(const TECHNIQUE& technique);

// Told before and after each pass RenderFrame draws.
class PASS_OBSERVER {
public:
    virtual ~PASS_OBSERVER() = default;
    virtual void BeforePass(FRAME_PASS pass) = 0;
    virtual void AfterPass(FRAME_PASS pass) = 0;
};

// The observer is told of the per-light passes once per light.
struct FRAME_HOOKS {
    FRAME_PASSES passes = 0;  // 0: the technique's own, FramePasses
    PASS_OBSERVER* observer = nullptr;
    // One light (0 for light 1) whose stencil, lit and darkening passes are lightPasses' instead
    // of passes': the others drawn as usual, so that one light's shadows can be told apart.
    int light = -1;
    FRAME_PASSES lightPasses = 0;
};

// The camera's view, the buffers cleared, then the passes named in order. The darkening is left
// out, with its calls, where a stencil pass drew no volume: it would change no pixel.
void RenderFrame(const SCENE& scene, const TECHNIQUE& technique, const FRAME_HOOKS& hooks = FRAME_HOOKS());

// Every object's volume counted from the light (0 for light 1) into the stencil buffer, as the
// stencil pass counts it: zPass or zFail chosen per object for that light, only inside the
// window's rectangle that holds the light's volumes (the scissor), by the renderer. Expects the
// frame begun, its depth laid down and the stencil cleared. False when no volume was drawn:
// every caster failed to build, or every volume misses the view.
bool CountShadowVolumes(const SCENE& scene, const TECHNIQUE& technique, int light);

// The window's rectangle (x, y, width, height) that holds every drawn object's volume from the
// light, within the viewport: where the stencil pass counts that light's volumes. The whole
// view where the volumes may reach behind the eye. False when no volume reaches the view.
bool VolumesRectangle(const SCENE& scene, int light, GLint rectangle[4]);

// F1's screenshot, the swap, and the GL error report; Escape asks the program to quit. Returns
// the error reported, GL_NO_ERROR when the frame raised none.
GLenum FinishFrame();

// The technique's frame of the scene, presented.
void DrawFrame(const SCENE& scene, const TECHNIQUE& technique);

// The eye in the object's mesh space: the origin of the camera's view carried back through the
// view with the object's placement.
VEC3 EyeInObject(const SCENE& scene, const SCENE_OBJECT& object);
