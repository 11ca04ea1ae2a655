/*
 * Places the scene from the tour's options, draws one frame pass by pass, optionally between GL
 * timer queries, and presents it as a separate step so the pixels can be read in between. The
 * technique switches, clock, camera and light are globals that PlaceScene sets and the drawing
 * functions read, so it must run before either of them. Timed frames also need PassTimersAvailable
 * to have returned true first, since it loads the query functions and makes the query names that
 * the passes share.
 */
#include "tools/tour_frame.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

PFNGLGENQUERIESPROC genQueries = nullptr;
PFNGLBEGINQUERYPROC beginQuery = nullptr;
PFNGLENDQUERYPROC endQuery = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;
GLuint passQueries[PASS_COUNT] = {};

// GL allows one active GL_TIME_ELAPSED query at a time, so the passes must follow each other and
// never nest. The same timed value must reach the matching EndPass, or a query stays open or is
// ended without having begun.
void BeginPass(bool timed, FRAME_PASS pass) {
    if (timed) beginQuery(GL_TIME_ELAPSED, passQueries[pass]);
}

void EndPass(bool timed) {
    if (timed) endQuery(GL_TIME_ELAPSED);
}

}  // namespace

void PlaceScene(const COMMAND_LINE& options, const TECHNIQUE& technique) {
    // A tour takes no keys: what it draws is set by its options alone.
    std::fill(std::begin(appWindow.keys), std::end(appWindow.keys), false);
    useVertexProgram = technique.extrusion == EXTRUSION_VERTEX_PROGRAM;
    useGeometryShader = technique.extrusion == EXTRUSION_GEOMETRY_SHADER;
    useZFail = technique.zFail;
    useTwoSidedStencil = technique.twoSided;
    useModulativeLighting = technique.modulative;
    zPassEverywhere = options.unsafeZPass;
    debugView = DEBUG_VIEW_OFF;  // a picture of a view sets it after this
    lightPosition.y = options.lightY;
    // The animation held at the tour's time, whatever the counter does: offscreen it stands
    // still, but a window's moves, and the same options must give the same frame in both.
    demoClock.isPaused = true;
    // With the start at 0 and the clock paused, the pause time alone carries the animation time.
    // It has to be in place before AdvanceScene, which updates the scene.
    demoClock.startTime = 0;
    demoClock.pauseTime = options.timeMs;
    AdvanceScene();
    camera.yaw = options.yaw;
    camera.pitch = options.pitch;
    camera.distance = options.distance;
}

FRAME_CALL_TIMES DrawFinishedFrame(bool stencilPass, bool timePasses) {
    FRAME_CALL_TIMES times;
    SetUpCameraView();
    ClearBuffersForTheView();
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(nearPlaneVolume);
    // The passes as DrawShadowedScene runs them; a frame without volumes has nothing to darken.
    BeginPass(timePasses, PASS_AMBIENT);
    if (useModulativeLighting)
        DrawFullLightPass();
    else
        DrawAmbientPass();
    EndPass(timePasses);
    // Stays false when the stencil pass is left out, so the modulative path below skips its
    // darkening and the scene keeps its full light.
    bool counted = false;
    if (stencilPass) {
        BeginPass(timePasses, PASS_STENCIL);
        auto start = std::chrono::steady_clock::now();
        counted = DrawStencilPass(nearPlaneVolume);
        times.stencilPassMs = MillisecondsSince(start);
        EndPass(timePasses);
    }
    // The query is opened even when modulative lighting has nothing to darken, so this slot still
    // gets a result for ReadPassTimes to fetch.
    BeginPass(timePasses, PASS_LIT);
    if (!useModulativeLighting)
        DrawLitPass();
    else if (counted)
        DrawDarkeningPass(false);
    EndPass(timePasses);
    if (debugView != DEBUG_VIEW_OFF) DrawDebugView(nearPlaneVolume);
    DrawLightSphere();
    frameRateMeter.Update();
    auto start = std::chrono::steady_clock::now();
    DrawOverlay();
    times.overlayMs = MillisecondsSince(start);
    return times;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void DrawAmbientFrame() {
    ClearBuffers();
    SetUpCameraView();
    if (useModulativeLighting) {
        DrawFullLightPass();
        DrawDarkeningPass(true);
    } else {
        DrawAmbientPass();
    }
    DrawLightSphere();
    frameRateMeter.Update();
    DrawOverlay();
}

GLenum PresentFrame() {
    appWindow.SwapBuffers();
    return glGetError();
}

bool PassTimersAvailable() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    bool core = version && (version[0] > '3' || (version[0] == '3' && version[2] >= '3'));
    if (!core && !IsExtensionListed(extensions, "GL_ARB_timer_query")) return false;
    genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(PlatformGetProcAddress("glGenQueries"));
    beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(PlatformGetProcAddress("glBeginQuery"));
    endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(PlatformGetProcAddress("glEndQuery"));
    getQueryObjectui64v =
        reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(PlatformGetProcAddress("glGetQueryObjectui64v"));
    if (!genQueries || !beginQuery || !endQuery || !getQueryObjectui64v) return false;
    // Query names are made once: a second call finds a nonzero first name and keeps the existing
    // set.
    if (passQueries[0] == 0) genQueries(PASS_COUNT, passQueries);
    return true;
}

void ReadPassTimes(double milliseconds[PASS_COUNT]) {
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        GLuint64 nanoseconds = 0;
        // GL_QUERY_RESULT blocks until the GPU has finished the query, so reading too early stalls
        // the program. Results are in nanoseconds: 2500000 becomes 2.5 ms.
        getQueryObjectui64v(passQueries[pass], GL_QUERY_RESULT, &nanoseconds);
        milliseconds[pass] = static_cast<double>(nanoseconds) / 1e6;
    }
}
