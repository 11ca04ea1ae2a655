// The program's global objects. Every object lives for the whole run with static storage;
// the stages of the run share nothing except through these.
#pragma once

#include "app/command_line.h"
#include "app/scene.h"
#include "glservices/clock.h"
#include "glservices/extensions.h"
#include "glservices/gl_error.h"
#include "glservices/log_file.h"
#include "glservices/overlay.h"
#include "glservices/screenshot.h"
#include "glservices/vertex_program_loader.h"
#include "platform/app_window.h"
#include "shadow/caster.h"
#include "shadow/geometry_shader_path.h"
#include "shadow/hybrid_path.h"
#include "shadow/scene.h"
#include "shadow/debug_views.h"
#include "shadow/technique.h"
#include "shadow/vertex_program_path.h"

#include <GL/gl.h>
#include <GL/glu.h>

// Defined in globals.cpp, with what each holds and who changes it. Declared with their own
// subsystems: errorLog, appWindow, overlay, demoClock, frameRateMeter, the extension flags and
// the program objects of the GPU extrusions.
extern COMMAND_LINE commandLine;
extern SCENE scene;
extern TECHNIQUE technique;
extern CASTER casters[2];
extern GLUquadric* sphereQuadric;
extern const COLOR4 backgroundColor;

extern bool twoSidedStencilAvailable;
extern bool vertexProgramAvailable;
extern bool geometryShaderAvailable;
extern bool hybridAvailable;
