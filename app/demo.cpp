// The program from start to end: start-up in two stages, the frame loop, shut-down.
#include "app/demo.h"

#include "app/globals.h"
#include "app/model_file.h"
#include "app/scene.h"
#include "shadow/frame.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/torus_mesh.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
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

}  // namespace

int WinMain(void*, void*, char*, int) {
    errorLog.Init("Error Log.txt");
    if (!InitDemo()) {
        errorLog.WriteError("Demo Initiation failed");
        return 1;
    }
    errorLog.WriteSuccess("Demo Initiation Successful");
    if (!InitGLState()) {
        errorLog.WriteError("OpenGL Initiation failed");
        return 1;
    }
    errorLog.WriteSuccess("OpenGL Initiation Successful");

    // The frame loop never waits: frames follow each other as fast as the driver allows.
    while (appWindow.PumpMessages()) {
        AdvanceScene();
        DrawFrame(scene, technique);
    }

    ShutDownDemo();
    errorLog.WriteSuccess("Exiting...");
    return static_cast<int>(appWindow.message.wParam);
}

// The window, the extensions, the camera, the meshes, the colours and the clock.
bool InitDemo() {
    if (!appWindow.Create("Shadow Volumes", windowWidth, windowHeight, 32, 24, 8, 0)) return false;

    DetectExtStencilTwoSide();
    DetectExtStencilWrap();
    DetectArbVertexProgram();
    DetectArbVertexBufferObject();
    DetectGeometryShader();
    // The two-sided set-up counts with the wrapping operations, so it needs both extensions.
    if (hasExtStencilTwoSide && hasExtStencilWrap) twoSidedStencilAvailable = true;
    if (hasArbVertexProgram) vertexProgramAvailable = true;
    geometryShaderAvailable = hasGeometryShader;

    scene.camera.Init(VEC3{0, 0, cameraStartDistance}, cameraMinDistance, cameraMaxDistance, VEC3{0, 0, 0});

    // A torus that fails to build has logged why; its two objects are then left out of every pass.
    if (commandLine.meshFile.empty()) {
        for (int m = 0; m < 2; ++m)
            casters[m].Build(TorusTriangles(torusShapes[m].tubeRadius, torusShapes[m].ringRadius, torusSegments),
                             torusShapes[m].BoundingRadius());
    } else if (!LoadSceneModel()) {
        return false;
    }
    BuildExtrudedMeshes();
    // The geometry shader's program must also compile and link here.
    if (geometryShaderAvailable) {
        geometryShaderProgram = LoadShaderProgram("shadow volume VS.txt", "shadow volume GS.txt");
        geometryShaderAvailable = geometryShaderProgram != 0;
    }
    if (geometryShaderAvailable) {
        geometryShaderLight = glext::glGetUniformLocation(geometryShaderProgram, "light");
        geometryShaderDrawCaps = glext::glGetUniformLocation(geometryShaderProgram, "drawCaps");
    }
    // What never changes is handed to the driver once.
    StoreRoom();
    for (CASTER& caster : casters) caster.StoreInBuffers();

    for (int n = 0; n < sceneObjectCount; ++n) {
        scene.objects[n].caster = &casters[MeshIndexOf(n)];
        scene.objects[n].color = n < 2 ? COLOR4{1, 0, 0, 0} : COLOR4{0, 1, 0, 0};
    }
    for (int n = 0; n < maxSceneLights; ++n) scene.lights[n] = sceneLights[n];
    // Without a quadric the light's sphere is not drawn; the rest runs. The sphere is recorded
    // once: sent vertex by vertex every frame, its 1200 vertices cost the frame more than
    // replaying them from a list.
    if (!sphereQuadric) sphereQuadric = gluNewQuadric();  // one for the process, however often started
    if (sphereQuadric) {
        scene.lightSphereList = glGenLists(1);
        glNewList(scene.lightSphereList, GL_COMPILE);
        gluSphere(sphereQuadric, lightSphereRadius, 24, 24);
        glEndList();
    }

    demoClock.Reset();  // animation time zero is the end of start-up
    return StartWhereAsked();
}

void BuildExtrudedMeshes() {
    for (CASTER& caster : casters) {
        if (!caster.IsComplete()) continue;
        if (vertexProgramAvailable && !caster.BuildShadowMesh()) vertexProgramAvailable = false;
        if (geometryShaderAvailable && !caster.BuildAdjacencyMesh()) geometryShaderAvailable = false;
    }
}

// The model of --mesh, fitted to each torus's sphere, in the tori's place. The GPU extrusions
// are exact only on a closed model: on any other they are not offered, and the run log says
// why. False, with the loader's refusal in the run log (and so on standard output), for a model
// that cannot be read.
bool LoadSceneModel() {
    const char* path = commandLine.meshFile.c_str();
    MODEL_TRIANGLES triangles;
    std::string refusal;
    bool read = LoadModelFile(path, triangles, refusal);
    for (int m = 0; m < 2 && read; ++m) {
        MODEL_TRIANGLES fitted = triangles;
        FitInSphere(fitted, torusShapes[m].BoundingRadius());
        read = casters[m].Build(fitted, torusShapes[m].BoundingRadius());
        if (!read) refusal = std::string("Unable to load model ") + path + ": no triangle with an area";
    }
    if (!read) {
        errorLog.WriteError("%s", refusal.c_str());
        return false;
    }
    LogModelLoaded(path, casters[0]);
    scene.modelInPlace = true;
    if (!casters[0].closed) {
        vertexProgramAvailable = geometryShaderAvailable = false;
        errorLog.WriteSuccess("Vertex-program and geometry-shader volumes not offered: %s", OpenModelReason().c_str());
    }
    return true;
}

const char* RefusalWithModel(const TECHNIQUE& technique) {
    if (!scene.modelInPlace || casters[0].closed || technique.extrusion == EXTRUSION_CPU) return nullptr;
    static std::string reason;
    reason = OpenModelReason();
    return reason.c_str();
}

// The placement, technique and view of the command line. Without options every value is the
// start-up's own. False, with the reason on standard error, for a technique the driver lacks.
bool StartWhereAsked() {
    if (commandLine.paused) demoClock.Pause();
    PlaceScene(commandLine.placement);
    for (const TECHNIQUE& asked : commandLine.techniques) {
        if (const char* refused = RefusalWithModel(asked)) {
            std::fprintf(stderr, "shadow-volumes: %s is not offered with --mesh: %s\n", TechniqueName(asked).c_str(),
                         refused);
            return false;
        }
        if (const char* missing = MissingExtensions(asked)) {
            std::fprintf(stderr, "shadow-volumes: the driver cannot draw %s: it lacks %s\n",
                         TechniqueName(asked).c_str(), missing);
            return false;
        }
        technique = asked;
    }
    technique.view = commandLine.view;
    technique.zPassEverywhere = commandLine.unsafeZPass;
    return true;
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
    return true;
}

const char* MissingExtensions(const TECHNIQUE& technique) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM && !vertexProgramAvailable) return "GL_ARB_vertex_program";
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER && !geometryShaderAvailable)
        return "geometry shaders (OpenGL 3.2 or later, compatibility profile)";
    if (technique.twoSided && !twoSidedStencilAvailable) return "GL_EXT_stencil_two_side with GL_EXT_stencil_wrap";
    return nullptr;
}

void ShutDownDemo() { appWindow.Destroy(); }
