// Start-up, the frame loop and shut-down.
#pragma once

int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
bool InitDemo();
bool InitGLState();
void ShutDownDemo();
