// Start-up, the frame loop and shut-down.
#pragma once

int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
bool InitDemo();
// InitDemo's last step: the command line's placement, technique and view.
bool StartWhereAsked();
bool InitGLState();
void ShutDownDemo();

struct TECHNIQUE;
// What the driver lacks for the technique, or null when it offers everything the technique needs.
const char* MissingExtensions(const TECHNIQUE& technique);
// Sets the technique switches to the technique's: its extrusion, counting, stencil and lighting.
void UseTechnique(const TECHNIQUE& technique);
