#include "app/demo.h"

#include "app/globals.h"
#include "app/scene.h"
#include "shadow/frame.h"

#include <GL/gl.h>

int WinMain(void*, void*, char*, int) {
    errorLog.Init("Error Log.txt");
    if (!InitDemo()) {
        errorLog.WriteError("Demo Initiation failed");
        return 0;
    }
    errorLog.WriteSuccess("Demo Initiation Successful");
    if (!InitGLState()) {
        errorLog.WriteError("OpenGL Initiation failed");
        return 0;
    }
    errorLog.WriteSuccess("OpenGL Initiation Successful");

    // The frame loop never waits: frames follow each other as fast as the driver allows.
    while (appWindow.PumpMessages()) {
        AdvanceScene();
        DrawFrame();
    }

    ShutDownDemo();
    errorLog.WriteSuccess("Exiting...");
    return static_cast<int>(appWindow.message.wParam);
}

bool InitDemo() {
    if (!appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0)) return false;
    return true;
}

bool InitGLState() {
    int h = appWindow.height == 0 ? 1 : appWindow.height;
    glViewport(0, 0, appWindow.width, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

void ShutDownDemo() { appWindow.Destroy(); }
