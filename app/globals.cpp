// Definitions of the globals, in the order static construction must run them.
#include "app/globals.h"

CLOCK demoClock;                  // animation time; Reset here and again at the end of InitDemo
INTERACTOR camera;                // the orbit camera; placed by InitDemo, moved by AdvanceScene
SCENE_OBJECT sceneObjects[4];     // the placed tori; colours by InitDemo, the rest by AdvanceScene
MAT44 projectionMatrix;           // the infinite-far-plane projection; made by InitGLState
TORUS_MESH torusMeshes[2];        // the two shadow casters; built by InitDemo
int torusSegments = 24;           // their segments; a tour measuring how cost grows changes it
float torusBoundingRadius[2];     // ring plus tube radius of each mesh; set by InitDemo
SHADOW_MESH shadowMeshes[2];      // what the shadow-volume program extrudes; built by InitDemo
ADJACENCY_MESH adjacencyMeshes[2];  // what the geometry shader extrudes; built by InitDemo
MODEL_MESH modelMeshes[2];        // the --mesh model in the tori's place; built by InitDemo
bool modelLoaded = false;
bool modelClosed = false;
bool useRobustVolume = true;      // R: on a model that is not closed, the robust volume or the classic one
bool robustOnClosedModel = false; // a tour's -robust technique: on a closed model too, to measure it
FRAME_RATE_METER frameRateMeter;  // the overlay's frame rate; updated by DrawFrame
LOG_FILE errorLog;                // the run log; emptied by WinMain
COMMAND_LINE commandLine;         // where the demo starts; read by main, applied by InitDemo
APP_WINDOW appWindow;             // the window, context, font and polled input; made by InitDemo
GLUquadric* sphereQuadric = nullptr;  // draws the light's sphere; made by InitDemo
GLuint lightSphereList = 0;        // the light's sphere, recorded once by InitDemo
GLuint shadowVolumeProgram = 0;   // the vertex programs; made by InitGLState where the driver
GLuint lightingProgram = 0;       // offers GL_ARB_vertex_program
GLuint geometryShaderProgram = 0;  // the shadow-volume shaders; made by InitDemo where offered
GLint geometryShaderLight = -1;    // its uniforms' locations, found once it is linked
GLint geometryShaderDrawCaps = -1;

VEC3 lightPosition;               // world space; InitDemo, then the Up and Down keys move y
COLOR4 lightColor;                // white / 1.5; set by InitDemo
const COLOR4 whiteColor(1, 1, 1, 1);
const COLOR4 lightSpecular(0, 0, 0, 0);
const COLOR4 backgroundColor(0, 0, 0, 0);

// The technique switches, read by every frame, and what the driver offers.
bool useZFail = true;             // F / G
bool twoSidedStencilAvailable = false;
bool useTwoSidedStencil = false;  // 1 / 2
bool vertexProgramAvailable = false;
bool useVertexProgram = false;    // S / V (H leaves it)
bool geometryShaderAvailable = false;
bool useGeometryShader = false;   // H (S and V leave it)
bool zPassEverywhere = false;     // Z toggles, F and G leave: zPass even where it counts wrongly
bool useModulativeLighting = false;  // M toggles: one lit pass, darkened in shadow, for the two passes
DEBUG_VIEW debugView = DEBUG_VIEW_OFF;  // D steps through the views
