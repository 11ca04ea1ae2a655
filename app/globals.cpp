// Definitions of the globals, in the order static construction must run them.
#include "app/globals.h"

CLOCK demoClock;                  // animation time; Reset here and again at the end of InitDemo
// The scene the demo draws: the objects (colours and casters by InitDemo, the rest by
// AdvanceScene), the lights (InitDemo from the table, the command line's placement, then the
// Up and Down keys move light 1's y and L adds a light), the camera (placed by
// InitDemo, moved by AdvanceScene) and the projection (InitGLState).
SCENE scene;
// How it is drawn, the keys (AdvanceScene) and the command line (InitDemo) switching it.
TECHNIQUE technique = [] {
    TECHNIQUE initial;
    initial.zFail = true;
    return initial;
}();
CASTER casters[2];                // by MeshIndexOf: the two tori, or the --mesh model fitted to each; built by InitDemo
FRAME_RATE_METER frameRateMeter;  // the overlay's frame rate; updated by DrawFrame
LOG_FILE errorLog;                // the run log; emptied by WinMain
COMMAND_LINE commandLine;         // where the demo starts; read by main, applied by InitDemo
APP_WINDOW appWindow;             // the window, context, font and polled input; made by InitDemo
GLUquadric* sphereQuadric = nullptr;  // draws the light's sphere; made by InitDemo
const COLOR4 backgroundColor(0, 0, 0, 0);

// What the driver offers, found by InitDemo: the keys and the command line choose only these.
bool twoSidedStencilAvailable = false;
bool vertexProgramAvailable = false;
bool geometryShaderAvailable = false;
bool hybridAvailable = false;  // the CPU's volume extruded by a vertex program, on any caster
