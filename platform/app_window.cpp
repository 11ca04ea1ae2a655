#include "platform/app_window.h"

#include "glservices/log_file.h"

#include <GL/gl.h>

namespace {

const char* const windowClassName = "OpenGL";

// What the steps of Create share.
struct CREATION {
    APP_WINDOW& window;
    PIXEL_FORMAT request;  // goes with the window: SDL fixes the window's visual when it makes it
    int format;
};

// Fullscreen needs the display mode; without it the user may go on windowed.
bool EnterFullscreen(CREATION& c) {
    APP_WINDOW& w = c.window;
    if (w.fullscreen && !PlatformChangeDisplayMode(w.width, w.height, w.colorBits)) {
        if (!PlatformAskYesNo(w.title,
                              "The Requested Fullscreen Mode Is Not Supported By\n"
                              "Your Video Card. Use Windowed Mode Instead?",
                              ICON_EXCLAMATION))
            return false;
        w.fullscreen = false;
    }
    if (w.fullscreen) PlatformShowCursor(false);
    return true;
}

// Create's steps up to the current context, in order, each with its log lines. A step that
// fails once the window is asked for tears down what the earlier ones made, before its error
// entry; the class stays registered after a refused display mode.
struct CREATE_STEP {
    const char* done;    // success entry; none for the display mode
    const char* failed;  // error entry
    bool tearsDown;
    bool (*run)(CREATION& c);
};

const CREATE_STEP createSteps[] = {
    {"Window Class Registered", "Failed to register the window class", false,
     [](CREATION&) { return PlatformRegisterClass(windowClassName, &APP_WINDOW::WindowProc); }},
    {nullptr, "Program Closed, As Fullscreen Mode Not Supported.", false, EnterFullscreen},
    {"Window Created.", "Window Creation Error.", true,
     [](CREATION& c) {
         APP_WINDOW& w = c.window;
         w.windowHandle = PlatformCreateWindow(w.title, w.width, w.height, w.fullscreen, c.request);
         return w.windowHandle != nullptr;
     }},
    {"DC Created", "Can't Create a GL Device context.", true,
     [](CREATION& c) {
         c.window.deviceContext = PlatformGetDC(c.window.windowHandle);
         return c.window.deviceContext != nullptr;
     }},
    {"Pixel Format Found.", "Can't Find a Suitable PixelFormat.", true,
     [](CREATION& c) {
         c.format = PlatformChoosePixelFormat(c.window.deviceContext, c.request);
         return c.format != 0;
     }},
    {"Pixel Format set.", "Can't set the pixelformat.", true,
     [](CREATION& c) { return PlatformSetPixelFormat(c.window.deviceContext, c.format, c.request); }},
    {"GL Rendering Context Created.", "Can't create a GL rendering context.", true,
     [](CREATION& c) {
         c.window.renderingContext = PlatformCreateContext(c.window.deviceContext);
         return c.window.renderingContext != nullptr;
     }},
    {"GL Rendering Context Activated.", "Can't activate the GL rendering context.", true,
     [](CREATION& c) { return PlatformMakeCurrent(c.window.deviceContext, c.window.renderingContext); }},
};

// A GL string, or "unknown" where the driver gives none.
const char* GLString(unsigned int name) {
    const unsigned char* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "unknown";
}

// Without its font the demo runs on without text: the overlay then draws nothing.
void CreateWindowFont(BITMAP_FONT* font) {
    switch (CreateOverlayFont(FONT_ALPHA_TEXTURE, font)) {
        case FONT_CREATED:
            errorLog.WriteSuccess("Font created successfully.");
            break;
        case FONT_NOT_FOUND:
            errorLog.WriteError("Font creation failed: no font found for \"Courier New\"");
            break;
        case FONT_FILE_UNREADABLE:
            errorLog.WriteError("Font creation failed: the font file could not be read");
            break;
        case FONT_NO_GL_OBJECTS:
            errorLog.WriteError("Font creation failed: no GL texture for the glyphs");
            break;
    }
}

}  // namespace

FONT_RESULT CreateOverlayFont(FONT_TEXTURE format, BITMAP_FONT* font) {
    return PlatformCreateFont("Courier New", 18, true, format, font);
}

bool APP_WINDOW::Create(const char* title, int width, int height, int colorBits, int depthBits,
                        int stencilBits, int fullscreenChoice) {
    this->title = title;
    this->width = width;
    this->height = height;
    this->colorBits = colorBits;
    this->depthBits = depthBits;
    this->stencilBits = stencilBits;

    if (fullscreenChoice == 1) fullscreen = true;
    if (fullscreenChoice == 0) fullscreen = false;
    if (fullscreenChoice == 2)
        fullscreen = PlatformAskYesNo("Start FullScreen", "Would You Like To Run In Fullscreen Mode?",
                                      ICON_QUESTION);

    CREATION creation = {*this, PIXEL_FORMAT(), 0};
    PIXEL_FORMAT& request = creation.request;
    request.colorBits = colorBits;
    request.redBits = request.greenBits = request.blueBits = colorBits == 16 ? 5 : 8;
    if (colorBits == 16) request.greenBits = 6;
    request.alphaBits = colorBits == 32 ? 8 : 0;
    request.depthBits = depthBits;
    request.stencilBits = stencilBits;
    request.doubleBuffer = true;
    request.coreProfile = coreProfile;

    PlatformTakeFailure();  // a reason from before is not this start's
    for (const CREATE_STEP& step : createSteps) {
        if (!step.run(creation)) {
            const std::string why = PlatformTakeFailure();
            if (step.tearsDown) Destroy();
            errorLog.WriteError("%s", step.failed);
            // The display's own reason, as it told standard error.
            if (!why.empty()) errorLog.WriteError("%s", why.c_str());
            return false;
        }
        if (step.done) errorLog.WriteSuccess("%s", step.done);
    }
    // What was found: the driver behind the context.
    errorLog.WriteSuccess("OpenGL: %s, %s", GLString(GL_RENDERER), GLString(GL_VERSION));
    ++contextsMade;
    // The frame loop never waits: no buffer swap waits for the display's refresh.
    PlatformSetSwapInterval(0);

    PIXEL_FORMAT obtained = PlatformDescribePixelFormat(deviceContext, creation.format);
    errorLog.WriteBlankLine();
    errorLog.WriteSuccess("Window Size: (%d, %d)", width, height);
    errorLog.WriteSuccess("Color Buffer Bits (R, G, B, A): (%d, %d, %d, %d)", obtained.redBits,
                          obtained.greenBits, obtained.blueBits, obtained.alphaBits);
    errorLog.WriteSuccess("Depth Buffer Bits: %d", obtained.depthBits);
    errorLog.WriteSuccess("Stencil Buffer Bits: %d", obtained.stencilBits);
    // Judged by the interval itself: a driver may refuse the request with swaps already free.
    if (PlatformGetSwapInterval() != 0) errorLog.WriteSuccess("Buffer swaps wait for the display");
    errorLog.WriteBlankLine();

    PlatformShowWindow(windowHandle);
    errorLog.WriteSuccess("Window Created!");
    errorLog.WriteBlankLine();

    // Its texture and its drawing are fixed function's, which a core context lacks.
    if (!coreProfile) CreateWindowFont(&font);
    return true;
}

void APP_WINDOW::Destroy() {
    // The font's texture is the context's: deleted only while it is current (after a failed
    // activation another context, or none, is).
    if (renderingContext && PlatformGetCurrentContext() == renderingContext) glDeleteTextures(1, &font.texture);
    font = BITMAP_FONT();
    if (fullscreen) {
        PlatformRestoreDisplayMode();
        PlatformShowCursor(true);
    }
    errorLog.WriteBlankLine();
    if (renderingContext) {
        if (PlatformMakeCurrent(deviceContext, nullptr))
            errorLog.WriteSuccess("DC and RC released.");
        else
            errorLog.WriteError("Release of DC and RC Failed.");
        if (PlatformDeleteContext(renderingContext))
            errorLog.WriteSuccess("Rendering Context Released.");
        else
            errorLog.WriteError("Release Rendering Context Failed.");
        renderingContext = nullptr;
    }
    if (!deviceContext || PlatformReleaseDC(windowHandle, deviceContext))
        errorLog.WriteSuccess("Device Context Released.");
    else
        errorLog.WriteError("Release of Device Context Failed.");
    deviceContext = nullptr;
    frameLeft = frameBottom = 0;
    shownWidth = shownHeight = surroundClears = 0;
    if (!windowHandle || PlatformDestroyWindow(windowHandle))
        errorLog.WriteSuccess("hWnd released.");
    else
        errorLog.WriteError("Could not release hWnd");
    windowHandle = nullptr;
    if (PlatformUnregisterClass(windowClassName))
        errorLog.WriteSuccess("Class unregistered.");
    else
        errorLog.WriteError("Could Not Unregister Class.");
}

void APP_WINDOW::SwapBuffers() { PlatformSwapBuffers(deviceContext); }

bool APP_WINDOW::PumpMessages() {
    // A key tapped between two frames was kept down for the frame between; it is up now.
    for (int key = 0; key < 256; ++key)
        if (releasedUnseen[key]) keys[key] = releasedUnseen[key] = false;
    bool wentDown[256] = {};
    while (PlatformPeekMessage(&message)) {
        if (message.message == WM_QUIT) return false;
        if (message.wParam < 256) {
            const uintptr_t key = message.wParam;
            if (message.message == WM_KEYDOWN) {
                keys[key] = wentDown[key] = true;
                releasedUnseen[key] = false;
            }
            // Released before any frame saw it: the next frame still does, once.
            if (message.message == WM_KEYUP) {
                if (wentDown[key])
                    releasedUnseen[key] = true;
                else
                    keys[key] = false;
            }
        }
        if (message.message == WM_LBUTTONDOWN) leftButtonDown = true;
        if (message.message == WM_RBUTTONDOWN) rightButtonDown = true;
        if (message.message == WM_DROPFILES) droppedFile = reinterpret_cast<const char*>(message.wParam);
        PlatformDispatchMessage(message);
    }
    KeepFrameCentred();
    return true;
}

const char* APP_WINDOW::FrameHidden() {
    int areaWidth = 0, areaHeight = 0;
    if (!windowHandle || !PlatformGetClientArea(windowHandle, &areaWidth, &areaHeight))
        return "the window is minimised or hidden";
    if (frameLeft < 0 || frameBottom < 0 || frameLeft + width > areaWidth || frameBottom + height > areaHeight)
        return "the window shows only part of the frame";
    return nullptr;
}

void APP_WINDOW::KeepFrameCentred() {
    int areaWidth = 0, areaHeight = 0;
    // A window off the screen keeps the frame where it was until it comes back.
    if (!windowHandle || !PlatformGetClientArea(windowHandle, &areaWidth, &areaHeight)) return;
    // The frame draws nothing outside itself, and clears only what it draws over when the room
    // fills the view. A frame drawn while the window was changing size may have left pixels
    // there: after a change, the window is cleared once in each of its two buffers.
    if (areaWidth != shownWidth || areaHeight != shownHeight) {
        shownWidth = areaWidth;
        shownHeight = areaHeight;
        surroundClears = 2;
    }
    if (surroundClears > 0) {
        --surroundClears;
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const int left = (areaWidth - width) / 2, bottom = (areaHeight - height) / 2;
    if (left == frameLeft && bottom == frameBottom) return;
    frameLeft = left;
    frameBottom = bottom;
    glViewport(frameLeft, frameBottom, width, height);
}

intptr_t APP_WINDOW::WindowProc(PLATFORM_WINDOW* window, unsigned int message, uintptr_t wParam,
                                intptr_t lParam) {
    switch (message) {
        case WM_CLOSE:
            // The window itself is destroyed after the frame loop, by Destroy.
            PostQuitMessage(0);
            return 0;
        case WM_ENDSESSION:
            // The display is gone with everything on it, so no teardown step can run: the log
            // is all that is left to finish.
            errorLog.WriteError("Lost the connection to the display");
            return 0;
        case WM_SYSCOMMAND:
            // Neither the screen saver nor the monitor power-down while the demo runs.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
            break;
        default:
            break;
    }
    return PlatformDefWindowProc(window, message, wParam, lParam);
}

void APP_WINDOW::UpdateInput() {
    if (leftButtonDown && PlatformGetAsyncKeyState(VK_LBUTTON) == 0) leftButtonDown = false;
    if (rightButtonDown && PlatformGetAsyncKeyState(VK_RBUTTON) == 0) rightButtonDown = false;
    int x, y;
    PlatformGetCursorPos(&x, &y);
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    mouseX = x;
    mouseY = y;
}
