// The calls of platform.h, each handed to the backend in use (backend.h). The window procedure
// and the quit message are the same on every backend and live here.
#include "platform/backend.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

const PLATFORM_BACKEND* platformBackend = &sdlBackend;

namespace {
WINDOW_PROCEDURE registeredProcedure = nullptr;
}

void PlatformPrepareProcess() {
    // The lower descriptors are open by the time each is looked at, so open takes its number.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool PlatformRegisterClass(const char* className, WINDOW_PROCEDURE procedure) {
    if (!platformBackend->registerClass(className)) return false;
    registeredProcedure = procedure;
    return true;
}

bool PlatformUnregisterClass(const char*) {
    if (!platformBackend->unregisterClass()) return false;
    registeredProcedure = nullptr;
    return true;
}

bool PlatformChangeDisplayMode(int width, int height, int colorBits) {
    return platformBackend->changeDisplayMode(width, height, colorBits);
}

void PlatformRestoreDisplayMode() { platformBackend->restoreDisplayMode(); }

void PlatformShowCursor(bool show) { platformBackend->showCursor(show); }

bool PlatformAskYesNo(const char* caption, const char* text, QUESTION_ICON icon) {
    return platformBackend->askYesNo(caption, text, icon);
}

PLATFORM_WINDOW* PlatformCreateWindow(const char* title, int width, int height, bool fullscreen,
                                      const PIXEL_FORMAT& request) {
    return platformBackend->createWindow(title, width, height, fullscreen, request);
}

bool PlatformDestroyWindow(PLATFORM_WINDOW* window) { return platformBackend->destroyWindow(window); }

PLATFORM_DC* PlatformGetDC(PLATFORM_WINDOW* window) { return platformBackend->getDC(window); }

bool PlatformReleaseDC(PLATFORM_WINDOW* window, PLATFORM_DC* dc) { return platformBackend->releaseDC(window, dc); }

int PlatformChoosePixelFormat(PLATFORM_DC* dc, const PIXEL_FORMAT& request) {
    return platformBackend->choosePixelFormat(dc, request);
}

bool PlatformSetPixelFormat(PLATFORM_DC* dc, int format, const PIXEL_FORMAT& request) {
    return platformBackend->setPixelFormat(dc, format, request);
}

PLATFORM_CONTEXT* PlatformCreateContext(PLATFORM_DC* dc) { return platformBackend->createContext(dc); }

bool PlatformMakeCurrent(PLATFORM_DC* dc, PLATFORM_CONTEXT* context) {
    return platformBackend->makeCurrent(dc, context);
}

bool PlatformDeleteContext(PLATFORM_CONTEXT* context) { return platformBackend->deleteContext(context); }

PLATFORM_CONTEXT* PlatformGetCurrentContext() { return platformBackend->getCurrentContext(); }

PIXEL_FORMAT PlatformDescribePixelFormat(PLATFORM_DC* dc, int format) {
    return platformBackend->describePixelFormat(dc, format);
}

bool PlatformSetSwapInterval(int interval) { return platformBackend->setSwapInterval(interval); }

int PlatformGetSwapInterval() { return platformBackend->getSwapInterval(); }

void PlatformShowWindow(PLATFORM_WINDOW* window) { platformBackend->showWindow(window); }

bool PlatformGetClientArea(PLATFORM_WINDOW* window, int* width, int* height) {
    return platformBackend->getClientArea(window, width, height);
}

void PlatformSwapBuffers(PLATFORM_DC* dc) { platformBackend->swapBuffers(dc); }

bool PlatformPeekMessage(WINDOW_MESSAGE* message) { return platformBackend->peekMessage(message); }

void PlatformPostMessage(const WINDOW_MESSAGE& message) { platformBackend->postMessage(message); }

void PostQuitMessage(int exitCode) {
    WINDOW_MESSAGE quit;
    quit.message = WM_QUIT;
    quit.wParam = static_cast<uintptr_t>(exitCode);
    PlatformPostMessage(quit);
}

intptr_t PlatformDispatchMessage(const WINDOW_MESSAGE& message) {
    if (!registeredProcedure) return 0;
    return registeredProcedure(message.window, message.message, message.wParam, message.lParam);
}

intptr_t PlatformDefWindowProc(PLATFORM_WINDOW*, unsigned int, uintptr_t, intptr_t) { return 0; }

int PlatformGetAsyncKeyState(int virtualKey) { return platformBackend->getAsyncKeyState(virtualKey); }

void PlatformGetCursorPos(int* x, int* y) { platformBackend->getCursorPos(x, y); }

uint32_t PlatformMilliseconds() { return platformBackend->milliseconds(); }

void* PlatformGetProcAddress(const char* name) { return platformBackend->getProcAddress(name); }
