// The program's global objects. Every object lives for the whole run with static storage;
// the stages of the run share nothing except through these.
#pragma once

#include "app/command_line.h"
#include "app/room.h"
#include "app/scene.h"
#include "glservices/clock.h"
#include "glservices/extensions.h"
#include "glservices/log_file.h"
#include "glservices/vertex_program_loader.h"
#include "math/interactor.h"
#include "math/mat44.h"
#include "math/vectors.h"
#include "platform/app_window.h"
#include "shadow/debug_views.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/model_mesh.h"
#include "shadow/torus_mesh.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glu.h>

// Defined in globals.cpp, with what each holds and who changes it. Declared with their own
// subsystems: errorLog, appWindow, camera, demoClock, frameRateMeter, sceneObjects,
// torusMeshes, torusBoundingRadius, shadowMeshes, adjacencyMeshes, and the extension flags.
extern COMMAND_LINE commandLine;
extern MAT44 projectionMatrix;
extern GLUquadric* sphereQuadric;
extern GLuint lightSphereList;
extern GLuint shadowVolumeProgram;
extern GLuint lightingProgram;
extern GLuint geometryShaderProgram;
extern GLint geometryShaderLight, geometryShaderDrawCaps;

extern VEC3 lightPosition;
extern COLOR4 lightColor;
extern const COLOR4 whiteColor;
extern const COLOR4 lightSpecular;
extern const COLOR4 backgroundColor;

extern bool useZFail;
extern bool twoSidedStencilAvailable;
extern bool useTwoSidedStencil;
extern bool vertexProgramAvailable;
extern bool useVertexProgram;
extern bool geometryShaderAvailable;
extern bool useGeometryShader;
extern bool zPassEverywhere;
extern bool useModulativeLighting;
extern bool useRobustVolume;
extern bool robustOnClosedModel;
extern DEBUG_VIEW debugView;
