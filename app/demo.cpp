// The program from start to end: start-up in two stages, the frame loop, shut-down.
#include "app/demo.h"

#include "app/globals.h"
#include "app/model_drop.h"
#include "app/model_file.h"
#include "app/scene.h"
#include "shadow/frame.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/hybrid_path.h"
#include "shadow/torus_mesh.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

// Why only the CPU builds the loaded model's volume: its edges that are not closed, by kind.
std::string OpenModelReason() {
    const EDGE_CENSUS census = casters[0].CountEdges();
    const struct {
        unsigned int count;
        const char* kind;
    } kinds[] = {{census.open, "open"}, {census.oneWay, "one way"}, {census.manyFaces, "with three or more faces"}};
    std::string reason = "the model is not closed (edges:";
    const char* separator = " ";
    for (const auto& k : kinds) {
        if (k.count == 0) continue;
        reason += separator + std::to_string(k.count) + " " + k.kind;
        separator = ", ";
    }
    return reason + ")";
}

// The most triangles of the two casters: what the geometry shader's largest volume is made of.
unsigned int MostFaces(const CASTER both[2]) {
    return static_cast<unsigned int>(std::max(both[0].facePlanes.size(), both[1].facePlanes.size()));
}

// The extension set-ups, and what they offer the keys and the command line.
void DetectExtensions() {
    DetectExtStencilTwoSide();
    DetectExtStencilWrap();
    DetectArbVertexProgram();
    DetectArbVertexBufferObject();
    DetectGeometryShader();
    DetectTransformFeedback();
    DetectKhrDebug();
    // The two-sided set-up counts with the wrapping operations, so it needs both extensions.
    if (hasExtStencilTwoSide && hasExtStencilWrap) twoSidedStencilAvailable = true;
    if (hasArbVertexProgram) vertexProgramAvailable = hybridAvailable = true;
    geometryShaderAvailable = hasGeometryShader;
}

// Without a quadric the light's sphere is not drawn; the rest runs. The sphere is recorded once:
// sent vertex by vertex every frame, its 1200 vertices cost the frame more than replaying them
// from a list.
void MakeLightSphere() {
    sphereQuadric = gluNewQuadric();
    if (!sphereQuadric) return;
    scene.lightSphereList = glGenLists(1);
    glNewList(scene.lightSphereList, GL_COMPILE);
    gluSphere(sphereQuadric, lightSphereRadius, 24, 24);
    glEndList();
    LabelObject(GL_DISPLAY_LIST, scene.lightSphereList, "light sphere");
}

// The geometry shader's program, compiled and linked once a start-up: by InitDemo where the
// extrusion is offered, else by the first closed model dropped on the window.
bool geometryShaderTried = false;

bool LoadGeometryShader() {
    if (geometryShaderTried) return geometryShaderProgram != 0;
    geometryShaderTried = true;
    geometryShaderProgram = LoadShaderProgram("shadow volume VS.txt", "shadow volume GS.txt");
    if (geometryShaderProgram == 0) return false;
    LabelObject(GL_PROGRAM, geometryShaderProgram, "shadow volume shaders");
    // Relinked to capture what it emits, the program's uniforms are read after.
    SetUpGeometryShaderCapture();
    if (geometryShaderProgram == 0) return false;
    geometryShaderLight = glext::glGetUniformLocation(geometryShaderProgram, "light");
    geometryShaderDrawCaps = glext::glGetUniformLocation(geometryShaderProgram, "drawCaps");
    return true;
}

// The model fitted to each torus's sphere and built into built[0] and built[1].
bool BuildSceneModel(const char* path, const MODEL_TRIANGLES& triangles, CASTER built[2], std::string& refusal) {
    for (int m = 0; m < 2; ++m)
        if (!BuildFittedModel(path, triangles, torusShapes[m].BoundingRadius(), built[m], refusal)) return false;
    return true;
}

void LogGpuVolumesNotOffered() {
    errorLog.WriteSuccess("Vertex-program and geometry-shader volumes not offered: %s", OpenModelReason().c_str());
}

}  // namespace

int WinMain(void*, void*, char*, int) {
    errorLog.Init("Error Log.txt");
    std::vector<TECHNIQUE> offered;
    if (StartUp(PROGRAM_DEMO, commandLine, &offered) != START_UP_DONE) return 1;
    if (!commandLine.techniques.empty()) technique = offered[0];  // the one named; else the start-up's
    technique.view = commandLine.view;
    technique.zPassEverywhere = commandLine.unsafeZPass;

    // The frame loop never waits: frames follow each other as fast as the driver allows.
    while (appWindow.PumpMessages()) DemoFrame();

    ShutDown();
    errorLog.WriteSuccess("Exiting...");
    return static_cast<int>(appWindow.message.wParam);
}

void DemoFrame() {
    TakeDroppedModel();
    AdvanceScene();
    DrawFrame(scene, technique);
}

START_UP StartUp(PROGRAM program, const COMMAND_LINE& options, std::vector<TECHNIQUE>* offered) {
    commandLine = options;
    if (!InitDemo()) {
        errorLog.WriteError("Demo Initiation failed");
        return START_UP_DEMO_FAILED;
    }
    errorLog.WriteSuccess("Demo Initiation Successful");
    if (!InitGLState()) {
        errorLog.WriteError("OpenGL Initiation failed");
        return START_UP_GL_FAILED;
    }
    errorLog.WriteSuccess("OpenGL Initiation Successful");
    return OfferTechniques(program, options.techniques, offered) ? START_UP_DONE : START_UP_REFUSED;
}

// Of those named (every one, when none is), the techniques the driver and the scene offer. A
// named one that is not offered is refused with the program's line on standard error.
bool OfferTechniques(PROGRAM program, const std::vector<TECHNIQUE>& named, std::vector<TECHNIQUE>* offered) {
    const char* name = program == PROGRAM_DEMO ? "shadow-volumes" : "shadow-tour";
    offered->clear();
    for (const TECHNIQUE& t : named.empty() ? AllTechniques() : named) {
        const char* refused = RefusalWithModel(t);
        const char* missing = refused ? nullptr : MissingExtensions(t);
        if ((refused || missing) && named.empty()) continue;
        if (refused) {
            std::fprintf(stderr, "%s: %s is not offered with --mesh: %s\n", name, TechniqueName(t).c_str(), refused);
            return false;
        }
        if (missing) {
            std::fprintf(stderr, "%s: the driver cannot draw %s: it lacks %s\n", name, TechniqueName(t).c_str(), missing);
            return false;
        }
        offered->push_back(t);
    }
    return true;
}

// The window, the extensions, the camera, the meshes, the colours and the clock.
bool InitDemo() {
    if (!appWindow.Create("Shadow Volumes", windowWidth, windowHeight, 32, 24, 8, 0)) return false;
    DetectExtensions();
    scene.camera.Init(VEC3{0, 0, cameraStartDistance}, cameraMinDistance, cameraMaxDistance, VEC3{0, 0, 0});

    // A torus that fails to build has logged why; its two objects are then left out of every pass.
    if (commandLine.meshFile.empty()) {
        for (int m = 0; m < 2; ++m)
            casters[m].Build(TorusTriangles(torusShapes[m].tubeRadius, torusShapes[m].ringRadius, commandLine.segments),
                             torusShapes[m].BoundingRadius());
    } else if (!LoadSceneModel()) {
        return false;
    }
    BuildExtrudedMeshes();
    // The geometry shader's program must also compile and link here.
    geometryShaderTried = false;
    if (geometryShaderAvailable) geometryShaderAvailable = LoadGeometryShader();
    if (geometryShaderAvailable) SizeGeometryShaderCapture(MostFaces(casters));
    // What never changes is handed to the driver once.
    StoreRoom();
    casters[0].StoreInBuffers("caster 0");
    casters[1].StoreInBuffers("caster 1");

    for (int n = 0; n < sceneObjectCount; ++n) {
        scene.objects[n].caster = &casters[MeshIndexOf(n)];
        scene.objects[n].color = n < 2 ? COLOR4{1, 0, 0, 0} : COLOR4{0, 1, 0, 0};
    }
    for (int n = 0; n < maxSceneLights; ++n) scene.lights[n] = sceneLights[n];
    MakeLightSphere();
    demoClock.Reset();  // animation time zero is the end of start-up
    StartWhereAsked();
    return true;
}

void BuildExtrudedMeshes() {
    for (CASTER& caster : casters) {
        if (!caster.IsComplete()) continue;
        if (vertexProgramAvailable && !caster.BuildShadowMesh()) vertexProgramAvailable = false;
        if (geometryShaderAvailable && !caster.BuildAdjacencyMesh()) geometryShaderAvailable = false;
        if (hybridAvailable) caster.BuildHybridMesh();
    }
}

// The model of --mesh, fitted to each torus's sphere, in the tori's place. The GPU extrusions
// are exact only on a closed model: on any other they are not offered, and the run log says
// why. False, with the loader's refusal in the run log (and so on standard output) and on
// standard error, for a model that cannot be read; true with no model after SIGINT or SIGTERM
// during the load.
bool LoadSceneModel() {
    const char* path = commandLine.meshFile.c_str();
    MODEL_TRIANGLES triangles;
    std::string refusal;
    bool read = LoadModelFile(path, triangles, refusal);
    // A signal ends the run at the first pump, as anywhere else in the start-up.
    if (!read && ModelLoadInterruption()) {
        errorLog.WriteSuccess("%s", refusal.c_str());
        return true;
    }
    if (read) read = BuildSceneModel(path, triangles, casters, refusal);
    if (!read) {
        errorLog.WriteError("%s", refusal.c_str());
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return false;
    }
    LogModelLoaded(path, casters[0]);
    scene.modelInPlace = true;
    if (!casters[0].closed) {
        vertexProgramAvailable = geometryShaderAvailable = false;
        LogGpuVolumesNotOffered();
    }
    return true;
}

bool ReplaceSceneModel(const char* path, const MODEL_TRIANGLES& triangles, std::string& refusal) {
    CASTER built[2];
    try {
        if (!BuildSceneModel(path, triangles, built, refusal)) return false;
        // What the driver offers, on a closed model only; the programs were made at start-up.
        const bool closed = built[0].closed;
        bool vertexProgram = closed && hasArbVertexProgram && shadowVolumeProgram != 0;
        bool geometryShader = closed && hasGeometryShader && LoadGeometryShader();
        for (CASTER& caster : built) {
            if (vertexProgram && !caster.BuildShadowMesh()) vertexProgram = false;
            if (geometryShader && !caster.BuildAdjacencyMesh()) geometryShader = false;
            if (hybridAvailable) caster.BuildHybridMesh();
        }
        for (int m = 0; m < 2; ++m) {
            casters[m].ReleaseBuffers();
            casters[m] = std::move(built[m]);
            casters[m].StoreInBuffers(m == 0 ? "caster 0" : "caster 1");
        }
        vertexProgramAvailable = vertexProgram;
        geometryShaderAvailable = geometryShader;
        if (geometryShader) SizeGeometryShaderCapture(MostFaces(casters));
    } catch (const std::bad_alloc&) {
        refusal = "Unable to load model " + PrintableText(path) + ": out of memory";
        return false;
    }
    scene.modelInPlace = true;
    LogModelLoaded(path, casters[0]);
    if (!casters[0].closed) LogGpuVolumesNotOffered();
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM && !vertexProgramAvailable) technique.extrusion = EXTRUSION_CPU;
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER && !geometryShaderAvailable) technique.extrusion = EXTRUSION_CPU;
    return true;
}

const char* RefusalWithModel(const TECHNIQUE& technique) {
    if (!scene.modelInPlace || casters[0].closed || technique.extrusion == EXTRUSION_CPU ||
        technique.extrusion == EXTRUSION_HYBRID)
        return nullptr;
    static std::string reason;
    reason = OpenModelReason();
    return reason.c_str();
}

// The placement of the command line, the animation held where it asks.
void StartWhereAsked() {
    if (commandLine.paused) demoClock.Pause();
    PlaceScene(commandLine.placement);
}

// The viewport, the projection, the fixed GL state and the vertex programs.
bool InitGLState() {
    int height = appWindow.height == 0 ? 1 : appWindow.height;
    glViewport(0, 0, appWindow.width, height);

    // The far plane at infinity keeps the volumes' ends, sent with w = 0, from being clipped.
    glMatrixMode(GL_PROJECTION);
    scene.projection.MakePerspective(45, static_cast<float>(appWindow.width) / static_cast<float>(height), 1, -1);
    glLoadMatrixf(scene.projection.entries);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glShadeModel(GL_SMOOTH);
    glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    glColor4f(1, 1, 1, 1);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);

    if (!hasArbVertexProgram) return true;
    glext::glGenProgramsARB(1, &shadowVolumeProgram);
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, shadowVolumeProgram);
    if (!LoadVertexProgram(GL_VERTEX_PROGRAM_ARB, "shadow volume VP.txt")) return false;
    glext::glGenProgramsARB(1, &lightingProgram);
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, lightingProgram);
    if (!LoadVertexProgram(GL_VERTEX_PROGRAM_ARB, "lighting VP.txt")) return false;
    // Without its program only the hybrid extrusion is not offered; the other paths run.
    glext::glGenProgramsARB(1, &hybridVolumeProgram);
    glext::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, hybridVolumeProgram);
    if (!LoadVertexProgram(GL_VERTEX_PROGRAM_ARB, "hybrid volume VP.txt")) {
        // The rejected text's error is taken here, not by the first frame's report.
        while (glGetError() != GL_NO_ERROR) {
        }
        hybridAvailable = false;
        errorLog.WriteError("Hybrid volumes not offered: hybrid volume VP.txt was not loaded");
    }
    return true;
}

const char* MissingExtensions(const TECHNIQUE& technique) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM && !vertexProgramAvailable) return "GL_ARB_vertex_program";
    if (technique.extrusion == EXTRUSION_HYBRID && !hybridAvailable) return "GL_ARB_vertex_program";
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER && !geometryShaderAvailable)
        return "geometry shaders (OpenGL 3.2 or later, compatibility profile)";
    if (technique.twoSided && !twoSidedStencilAvailable) return "GL_EXT_stencil_two_side with GL_EXT_stencil_wrap";
    return nullptr;
}

// What the start-up made that lives in the context, released before the window takes the
// context with it.
void ShutDown() {
    EndDroppedModelLoad();
    if (overlay.stateList) glDeleteLists(overlay.stateList, 1);
    overlay.stateList = 0;
    if (scene.lightSphereList) glDeleteLists(scene.lightSphereList, 1);
    scene.lightSphereList = 0;
    if (sphereQuadric) gluDeleteQuadric(sphereQuadric);
    sphereQuadric = nullptr;
    appWindow.Destroy();
}
