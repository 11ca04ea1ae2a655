#include "shadow/frame.h"

#include "app/globals.h"

#include <GL/gl.h>

void DrawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    appWindow.SwapBuffers();
    if (appWindow.keys[VK_ESCAPE]) PostQuitMessage(0);
}
