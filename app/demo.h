// Start-up, the frame loop and shut-down.
#pragma once

int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
bool InitDemo();
// InitDemo's step for --mesh: the model read and built for both torus shapes, in their place.
bool LoadSceneModel();
// InitDemo's step after it: the meshes the GPU extrusions extrude, made from each caster (the
// torus, or the closed model in its place). Where one is not made, that extrusion is not offered.
void BuildExtrudedMeshes();
// InitDemo's last step: the command line's placement, technique and view.
bool StartWhereAsked();
bool InitGLState();
void ShutDownDemo();

struct TECHNIQUE;
// What the driver lacks for the technique, or null when it offers everything the technique needs.
const char* MissingExtensions(const TECHNIQUE& technique);
// Why the technique is not offered with the model loaded, or null when it is.
const char* RefusalWithModel(const TECHNIQUE& technique);
