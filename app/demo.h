// Start-up, the frame loop and shut-down.
#pragma once

#include "app/command_line.h"

#include <string>
#include <vector>

int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);

enum START_UP { START_UP_DONE, START_UP_DEMO_FAILED, START_UP_GL_FAILED, START_UP_REFUSED };
// The demo's and the tour's one start-up, with the options in commandLine: InitDemo, logged
// "Demo Initiation Successful" or "... failed", InitGLState, logged "OpenGL Initiation ...",
// then the techniques of the options that are offered into *offered (OfferTechniques). What
// it made stays for ShutDown, whichever way it ended.
START_UP StartUp(PROGRAM program, const COMMAND_LINE& options, std::vector<TECHNIQUE>* offered);
// One turn of the demo's frame loop, after the message pump: a dropped model taken in or
// looked after, the scene moved on, the frame drawn.
void DemoFrame();
// Releases what the start-up made, the window last, each step of its teardown logged.
void ShutDown();
bool OfferTechniques(PROGRAM program, const std::vector<TECHNIQUE>& named, std::vector<TECHNIQUE>* offered);

// The start-up's two stages. The window, the extensions, the camera, the casters, the colours
// and the clock:
bool InitDemo();
// InitDemo's step for --mesh: the model read and built for both torus shapes, in their place.
bool LoadSceneModel();
// A model dropped on the window, read, in place of the casters there: built for both torus
// shapes, the GPU extrusions offered on a closed model where the driver has them (the
// technique in use falls back to the CPU's where they are not), logged as --mesh logs it. False,
// with the refusal and the scene as it was, for a model that cannot be built.
struct MODEL_TRIANGLES;
bool ReplaceSceneModel(const char* path, const MODEL_TRIANGLES& triangles, std::string& refusal);
// InitDemo's step after it: the meshes the GPU extrusions extrude, made from each caster (the
// torus, or the closed model in its place; the hybrid extrusion's from any model). Where one is
// not made, that extrusion is not offered.
void BuildExtrudedMeshes();
// InitDemo's last step: the command line's placement.
void StartWhereAsked();
// The viewport, the projection, the fixed GL state and the vertex programs.
bool InitGLState();

struct TECHNIQUE;
// What the driver lacks for the technique, or null when it offers everything the technique needs.
const char* MissingExtensions(const TECHNIQUE& technique);
// Why the technique is not offered with the model loaded, or null when it is.
const char* RefusalWithModel(const TECHNIQUE& technique);
