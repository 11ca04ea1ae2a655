// The platform layer's two backends, as one table of calls (private to platform/).
// platform.cpp hands every call of platform.h to the backend in use: the SDL one
// (platform_sdl.cpp) unless PlatformSelectHeadless chose the scripted one (platform_headless.cpp).
// The headless backend is the SDL backend on SDL's offscreen driver with a script in the
// user's place, so it also needs the two SDL steps declared at the end.
#pragma once

#include "platform/platform.h"

struct PLATFORM_BACKEND {
    bool (*registerClass)(const char* className);
    bool (*unregisterClass)();
    bool (*changeDisplayMode)(int width, int height, int colorBits);
    void (*restoreDisplayMode)();
    void (*showCursor)(bool show);
    bool (*askYesNo)(const char* caption, const char* text, QUESTION_ICON icon);
    PLATFORM_WINDOW* (*createWindow)(const char* title, int width, int height, bool fullscreen,
                                     const PIXEL_FORMAT& request);
    bool (*destroyWindow)(PLATFORM_WINDOW* window);
    PLATFORM_DC* (*getDC)(PLATFORM_WINDOW* window);
    bool (*releaseDC)(PLATFORM_WINDOW* window, PLATFORM_DC* dc);
    int (*choosePixelFormat)(PLATFORM_DC* dc, const PIXEL_FORMAT& request);
    bool (*setPixelFormat)(PLATFORM_DC* dc, int format, const PIXEL_FORMAT& request);
    PLATFORM_CONTEXT* (*createContext)(PLATFORM_DC* dc);
    bool (*makeCurrent)(PLATFORM_DC* dc, PLATFORM_CONTEXT* context);
    bool (*deleteContext)(PLATFORM_CONTEXT* context);
    PLATFORM_CONTEXT* (*getCurrentContext)();
    PIXEL_FORMAT (*describePixelFormat)(PLATFORM_DC* dc, int format);
    bool (*setSwapInterval)(int interval);
    int (*getSwapInterval)();
    void (*showWindow)(PLATFORM_WINDOW* window);
    bool (*getClientArea)(PLATFORM_WINDOW* window, int* width, int* height);
    void (*swapBuffers)(PLATFORM_DC* dc);
    bool (*peekMessage)(WINDOW_MESSAGE* message);
    void (*postMessage)(const WINDOW_MESSAGE& message);
    int (*getAsyncKeyState)(int virtualKey);
    void (*getCursorPos)(int* x, int* y);
    uint32_t (*milliseconds)();
    void* (*getProcAddress)(const char* name);
};

extern const PLATFORM_BACKEND sdlBackend;
extern const PLATFORM_BACKEND* platformBackend;  // the backend in use

// Starts SDL's video subsystem on the named driver (null: the one SDL finds) for the window
// class className. False, with SDL's reason on standard error, when it cannot start.
bool SdlStartVideo(const char* className, const char* driver);
// Whether SDL's event translation saw the button (1 left, 2 right) go down since the last
// call for that button.
bool SdlTakeButtonPress(int button);
