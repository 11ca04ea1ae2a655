// The platform layer on SDL 2. Every SDL type stays in this file.
#include "platform/platform.h"

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

struct HEADLESS_STATE {
    int cursorX = 0, cursorY = 0;
    bool left = false, right = false;
    uint32_t milliseconds = 0;
    bool answers[8] = {};
    int answersQueued = 0, answersTaken = 0;
    bool displayModeChangeFails = false;
    HEADLESS_RECORD record;
};

struct PLATFORM_STATE {
    bool headless = false;
    bool registered = false;
    WINDOW_PROCEDURE procedure = nullptr;
    PLATFORM_STEP failNext = STEP_NONE;
    uint32_t messageEvent = 0;  // SDL event type that carries posted messages
    bool pressedSinceQuery[3] = {};  // indexed by SDL button: 1 left, 3 right (2 unused)
    bool fullscreenModeSet = false;
    SDL_DisplayMode fullscreenMode = {};
    SDL_Window* fullscreenWindow = nullptr;
    HEADLESS_STATE scripted;
};

PLATFORM_STATE platform;

bool Fails(PLATFORM_STEP step) {
    if (platform.failNext != step) return false;
    platform.failNext = STEP_NONE;
    std::fprintf(stderr, "platform: step %d made to fail\n", step);
    return true;
}

SDL_Window* WindowOf(PLATFORM_WINDOW* window) { return reinterpret_cast<SDL_Window*>(window); }
SDL_Window* WindowOf(PLATFORM_DC* dc) { return reinterpret_cast<SDL_Window*>(dc); }

uint32_t MessageEvent() {
    if (platform.messageEvent == 0) platform.messageEvent = SDL_RegisterEvents(1);
    return platform.messageEvent;
}

unsigned int VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
        case SDLK_KP_0: return 0x60;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return 0;
    }
}

// One SDL event as a message; false for events that carry none.
bool Translate(const SDL_Event& event, WINDOW_MESSAGE* message) {
    *message = WINDOW_MESSAGE();
    message->window = reinterpret_cast<PLATFORM_WINDOW*>(SDL_GetWindowFromID(event.window.windowID));
    if (event.type == MessageEvent()) {
        message->window = nullptr;
        message->message = static_cast<unsigned int>(event.user.code);
        message->wParam = reinterpret_cast<uintptr_t>(event.user.data1);
        message->lParam = reinterpret_cast<intptr_t>(event.user.data2);
        return true;
    }
    switch (event.type) {
        case SDL_QUIT:
            message->window = nullptr;
            message->message = WM_CLOSE;
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
            message->message = WM_CLOSE;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            unsigned int key = VirtualKeyOf(event.key.keysym.sym);
            if (key == 0) return false;
            // Windows sends keys pressed with Alt held, and F10, as system keys.
            bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || key == VK_F10;
            bool down = event.type == SDL_KEYDOWN;
            message->message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
            message->wParam = key;
            message->lParam = event.key.repeat ? (1 << 30) : 0;
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_LEFT) {
                message->message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                if (down) platform.pressedSinceQuery[1] = true;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                message->message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                if (down) platform.pressedSinceQuery[2] = true;
            } else {
                return false;
            }
            message->lParam = (event.button.y << 16) | (event.button.x & 0xFFFF);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// ---- Window class, display mode, questions ---------------------------------------------------

bool PlatformRegisterClass(const char* className, WINDOW_PROCEDURE procedure) {
    if (Fails(STEP_REGISTER_CLASS)) return false;
    if (platform.registered) return false;
    // The X11 window class takes its name from here.
    SDL_SetHint(SDL_HINT_APP_NAME, className);
    setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
    // One close request per close: the close box must not also raise SDL's quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, platform.headless ? "offscreen" : nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "platform: no video: %s\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool displayless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (displayless && !platform.headless) {
        std::fprintf(stderr, "platform: no display (SDL found only its '%s' driver); set DISPLAY\n", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    platform.registered = true;
    platform.procedure = procedure;
    platform.pressedSinceQuery[1] = platform.pressedSinceQuery[2] = false;
    return true;
}

bool PlatformUnregisterClass(const char*) {
    if (!platform.registered) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    platform.registered = false;
    platform.procedure = nullptr;
    return true;
}

bool PlatformChangeDisplayMode(int width, int height, int colorBits) {
    if (platform.headless) {
        if (platform.scripted.displayModeChangeFails) return false;
        HEADLESS_RECORD& record = platform.scripted.record;
        record.displayModeChanged = true;
        record.modeWidth = width;
        record.modeHeight = height;
        record.modeBits = colorBits;
        return true;
    }
    SDL_DisplayMode wanted = {};
    wanted.format = colorBits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &closest) || closest.w != width || closest.h != height) {
        std::fprintf(stderr, "platform: the display has no %dx%d mode\n", width, height);
        return false;
    }
    platform.fullscreenMode = closest;
    platform.fullscreenModeSet = true;
    return true;
}

void PlatformRestoreDisplayMode() {
    if (platform.headless) platform.scripted.record.displayModeChanged = false;
    if (platform.fullscreenWindow) SDL_SetWindowFullscreen(platform.fullscreenWindow, 0);
    platform.fullscreenModeSet = false;
}

void PlatformShowCursor(bool show) {
    if (platform.headless) platform.scripted.record.cursorHidden = !show;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformAskYesNo(const char* caption, const char* text, QUESTION_ICON icon) {
    if (platform.headless) {
        HEADLESS_STATE& s = platform.scripted;
        s.record.questionsAsked++;
        s.record.lastQuestion = text;
        return s.answersTaken < s.answersQueued ? s.answers[s.answersTaken++] : false;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box = {};
    box.flags = icon == ICON_QUESTION ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_WARNING;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "platform: no message box: %s\n", SDL_GetError());
        return false;
    }
    return pressed == 1;
}

// ---- Window, drawable, pixel format, context ------------------------------------------------

PLATFORM_WINDOW* PlatformCreateWindow(const char* title, int width, int height, bool fullscreen,
                                      const PIXEL_FORMAT& request) {
    if (Fails(STEP_CREATE_WINDOW)) return nullptr;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!window) {
        std::fprintf(stderr, "platform: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    if (fullscreen && platform.fullscreenModeSet) {
        SDL_SetWindowDisplayMode(window, &platform.fullscreenMode);
        platform.fullscreenWindow = window;
    }
    return reinterpret_cast<PLATFORM_WINDOW*>(window);
}

bool PlatformDestroyWindow(PLATFORM_WINDOW* window) {
    if (!window) return false;
    if (platform.fullscreenWindow == WindowOf(window)) platform.fullscreenWindow = nullptr;
    SDL_DestroyWindow(WindowOf(window));
    return true;
}

PLATFORM_DC* PlatformGetDC(PLATFORM_WINDOW* window) {
    if (Fails(STEP_GET_DC)) return nullptr;
    return reinterpret_cast<PLATFORM_DC*>(window);
}

bool PlatformReleaseDC(PLATFORM_WINDOW* window, PLATFORM_DC* dc) {
    return dc == reinterpret_cast<PLATFORM_DC*>(window);
}

int PlatformChoosePixelFormat(PLATFORM_DC* dc, const PIXEL_FORMAT&) {
    if (Fails(STEP_CHOOSE_FORMAT) || !dc) return 0;
    return 1;
}

bool PlatformSetPixelFormat(PLATFORM_DC* dc, int format, const PIXEL_FORMAT&) {
    if (Fails(STEP_SET_FORMAT)) return false;
    return dc && format == 1;
}

PLATFORM_CONTEXT* PlatformCreateContext(PLATFORM_DC* dc) {
    if (Fails(STEP_CREATE_CONTEXT)) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(WindowOf(dc));
    if (!context) std::fprintf(stderr, "platform: no GL context: %s\n", SDL_GetError());
    return static_cast<PLATFORM_CONTEXT*>(context);
}

bool PlatformMakeCurrent(PLATFORM_DC* dc, PLATFORM_CONTEXT* context) {
    if (context && Fails(STEP_MAKE_CURRENT)) return false;
    return SDL_GL_MakeCurrent(WindowOf(dc), static_cast<SDL_GLContext>(context)) == 0;
}

bool PlatformDeleteContext(PLATFORM_CONTEXT* context) {
    if (!context) return false;
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    return true;
}

PIXEL_FORMAT PlatformDescribePixelFormat(PLATFORM_DC*, int) {
    PIXEL_FORMAT obtained;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &obtained.redBits);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &obtained.greenBits);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &obtained.blueBits);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &obtained.alphaBits);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &obtained.depthBits);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &obtained.stencilBits);
    int doubleBuffer = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    obtained.doubleBuffer = doubleBuffer != 0;
    obtained.colorBits = obtained.redBits + obtained.greenBits + obtained.blueBits + obtained.alphaBits;
    return obtained;
}

void PlatformShowWindow(PLATFORM_WINDOW* window) {
    SDL_ShowWindow(WindowOf(window));
    SDL_RaiseWindow(WindowOf(window));
}

void PlatformSwapBuffers(PLATFORM_DC* dc) { SDL_GL_SwapWindow(WindowOf(dc)); }

// ---- Message queue ---------------------------------------------------------------------------

bool PlatformPeekMessage(WINDOW_MESSAGE* message) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    // SDL_PollEvent reports an empty queue once after a quit event even when more is queued,
    // so the queue is read directly.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (Translate(event, message)) return true;
    return false;
}

void PlatformPostMessage(const WINDOW_MESSAGE& message) {
    // Posted messages travel in SDL's own queue, so they keep their place among the events.
    SDL_Event event = {};
    event.type = MessageEvent();
    event.user.code = static_cast<Sint32>(message.message);
    event.user.data1 = reinterpret_cast<void*>(message.wParam);
    event.user.data2 = reinterpret_cast<void*>(message.lParam);
    SDL_PushEvent(&event);
}

void PostQuitMessage(int exitCode) {
    WINDOW_MESSAGE quit;
    quit.message = WM_QUIT;
    quit.wParam = static_cast<uintptr_t>(exitCode);
    PlatformPostMessage(quit);
}

intptr_t PlatformDispatchMessage(const WINDOW_MESSAGE& message) {
    if (!platform.procedure) return 0;
    return platform.procedure(message.window, message.message, message.wParam, message.lParam);
}

intptr_t PlatformDefWindowProc(PLATFORM_WINDOW*, unsigned int, uintptr_t, intptr_t) { return 0; }

// ---- Polled input ----------------------------------------------------------------------------

int PlatformGetAsyncKeyState(int virtualKey) {
    int button = virtualKey == VK_LBUTTON ? 1 : virtualKey == VK_RBUTTON ? 2 : 0;
    if (button == 0) return 0;
    bool down;
    if (platform.headless) {
        down = button == 1 ? platform.scripted.left : platform.scripted.right;
    } else {
        Uint32 state = SDL_GetGlobalMouseState(nullptr, nullptr);
        down = (state & SDL_BUTTON(button == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT)) != 0;
    }
    bool pressed = platform.pressedSinceQuery[button];
    platform.pressedSinceQuery[button] = false;
    return down ? 0x8000 : (pressed ? 1 : 0);
}

void PlatformGetCursorPos(int* x, int* y) {
    if (platform.headless) {
        *x = platform.scripted.cursorX;
        *y = platform.scripted.cursorY;
        return;
    }
    SDL_GetGlobalMouseState(x, y);
}

// ---- Timer, GL loader ------------------------------------------------------------------------

uint32_t PlatformMilliseconds() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    if (platform.headless) return platform.scripted.milliseconds;
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void* PlatformGetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// ---- Headless runs ---------------------------------------------------------------------------

void PlatformSelectHeadless() { platform.headless = true; }

void HeadlessSetCursor(int x, int y) {
    platform.scripted.cursorX = x;
    platform.scripted.cursorY = y;
}

void HeadlessSetButtons(bool left, bool right) {
    platform.scripted.left = left;
    platform.scripted.right = right;
}

void HeadlessSetMilliseconds(uint32_t ms) { platform.scripted.milliseconds = ms; }

void HeadlessQueueAnswer(bool yes) {
    HEADLESS_STATE& s = platform.scripted;
    if (s.answersTaken == s.answersQueued) s.answersTaken = s.answersQueued = 0;
    if (s.answersQueued < 8) s.answers[s.answersQueued++] = yes;
}

void HeadlessSetDisplayModeChangeFails(bool fails) { platform.scripted.displayModeChangeFails = fails; }

const HEADLESS_RECORD& HeadlessRecord() { return platform.scripted.record; }

void HeadlessPushKey(const char* keyName, bool down, bool repeat, bool alt) {
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = SDL_GetKeyFromName(keyName);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    SDL_PushEvent(&event);
}

void HeadlessPushButton(int virtualKey, bool down) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = virtualKey == VK_LBUTTON ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    SDL_PushEvent(&event);
}

void HeadlessPushQuit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void HeadlessFailStep(PLATFORM_STEP step) { platform.failNext = step; }
