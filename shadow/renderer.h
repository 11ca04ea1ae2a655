// What the frame's passes draw with. RenderFrame (shadow/frame.h) decides what is drawn, in
// which order, under which light and where: the passes, the lights' loop, zPass or zFail per
// object, the volumes' rectangle, the clear. A renderer decides how, in the GL it was written
// for. Each call sets every state it draws with, its rows of the render-state table
// (shadow/render_state.h), so that none depends on what the call before it left; what it
// expects is only what the buffers hold.
#pragma once

#include "math/vectors.h"
#include "shadow/scene.h"
#include "shadow/technique.h"

#include <GL/gl.h>

// How a pass lights the scene.
enum SCENE_LIGHTING {
    LIGHTING_AMBIENT,           // light 1 at a fifth of its colour, no highlight; the depth laid down
    LIGHTING_FULL,              // light 1 in full, the depth laid down: modulative lighting's first
    LIGHTING_LIT,               // light 1 in full where its count is 0, on the depth laid down
    // A light after the first: its diffuse and specular light alone, with no ambient term,
    // added one to one on the depths laid down, where its count is 0, or everywhere.
    LIGHTING_ADDED,
    LIGHTING_ADDED_EVERYWHERE,
};

// One run of the overlay's text: its pen's start (x from the left, the baseline's y from the
// top, in window pixels) and its colour.
struct OVERLAY_TEXT {
    int x = 0, y = 0;
    COLOR4 color;
    char text[256] = "";
};

// The overlay's runs in the order drawn.
struct OVERLAY_LINES {
    static const int most = 16;
    OVERLAY_TEXT texts[most];
    int count = 0;
    // printf's format; a run past the most is dropped.
    void Add(int x, int y, const COLOR4& color, const char* format, ...);
};

class RENDERER {
public:
    virtual ~RENDERER() = default;

    // What the renderer makes for itself in the context, once it is current and the scene's
    // meshes are stored; false, logged, when it cannot draw there. ShutDown releases it.
    virtual bool StartUp() { return true; }
    virtual void ShutDown() {}

    // The camera's view, as the frame made it, set for what follows; depth and stencil
    // cleared, and the colour with clearColor.
    virtual void BeginFrame(const SCENE& scene, bool clearColor) = 0;
    // The room and the drawn objects' casters under the light (0 for light 1), lit as asked.
    virtual void DrawScene(const SCENE& scene, const TECHNIQUE& technique, int light, SCENE_LIGHTING lighting) = 0;
    // The stencil buffer to 0 inside the window's rectangle (x, y, width, height), for a
    // light's count after the first.
    virtual void ClearStencil(const GLint rectangle[4]) = 0;
    // The counting of a light's volumes: only inside the window's rectangle (x, y, width,
    // height) from BeginCount on; one object's volume from the light counted into the stencil
    // buffer by the technique's extrusion and stencil, with zPass's or zFail's rows, against the
    // depth laid down; FinishCount after the light's last object.
    virtual void BeginCount(const GLint rectangle[4]) = 0;
    virtual void CountVolume(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object, int light,
                             bool zFail) = 0;
    virtual void FinishCount(const TECHNIQUE& technique) = 0;
    // Modulative lighting's shadow: the colour darkened where the count is not 0, or everywhere.
    virtual void Darken(bool everywhere) = 0;
    // The technique's debug view over the lit frame (shadow/debug_views.h).
    virtual void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) = 0;
    // The lights themselves: small unlit spheres in their colours, depth-tested with the scene.
    virtual void DrawLightSpheres(const SCENE& scene) = 0;
    virtual void DrawOverlay(const OVERLAY_LINES& lines) = 0;
    // Whichever passes ran, what follows finds the scene's state (STATE_SCENE).
    virtual void EndFrame() = 0;
};

// The renderer RenderFrame draws with: the fixed-function one unless start-up chooses another.
extern RENDERER* renderer;
// OpenGL 1.x with the extensions the techniques name (shadow/fixed_function_renderer.cpp).
extern RENDERER& fixedFunctionRenderer;
// Shaders and buffers alone, as GLES 3 and OpenGL 3.3 core have them (shadow/gles3_renderer.cpp).
extern RENDERER& gles3Renderer;
