// The display, on SDL 2: the window on the run's video driver (X11 or Wayland at the machine,
// offscreen for a headless run), its OpenGL context, the buffer swap and the events; and the
// user at the machine as an input source: the mouse, the display mode, the message boxes.
// Every SDL type stays inside platform/.
#include "platform/backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct SDL_STATE {
    bool registered = false;
    WINDOW_PROCEDURE procedure = nullptr;  // the registered class's
    uint32_t messageEvent = 0;       // SDL event type that carries posted messages
    bool pressedSinceQuery[3] = {};  // indexed by button: 1 left, 2 right (0 unused)
    int cursorX = 0, cursorY = 0;    // screen pixels, from the latest mouse event
    bool fullscreenModeSet = false;
    SDL_DisplayMode fullscreenMode = {};
    SDL_Window* fullscreenWindow = nullptr;
    std::string droppedFile;         // the path of the latest WM_DROPFILES taken
};

SDL_STATE sdl;

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

SDL_Window* WindowOf(PLATFORM_WINDOW* window) { return reinterpret_cast<SDL_Window*>(window); }
SDL_Window* WindowOf(PLATFORM_DC* dc) { return reinterpret_cast<SDL_Window*>(dc); }

uint32_t MessageEvent() {
    if (sdl.messageEvent == 0) sdl.messageEvent = SDL_RegisterEvents(1);
    return sdl.messageEvent;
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

PLATFORM_WINDOW* WindowFromID(Uint32 windowID) {
    return reinterpret_cast<PLATFORM_WINDOW*>(SDL_GetWindowFromID(windowID));
}

// The cursor in screen pixels: the window's position plus the position of the window's own
// mouse event. (SDL's global mouse state is refreshed from XInput2 raw events, which absolute
// pointers such as tablets, remote desktops and xdotool mousemove never send.)
void MoveCursor(Uint32 windowID, int x, int y) {
    SDL_Window* window = SDL_GetWindowFromID(windowID);
    if (!window) return;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    sdl.cursorX = left + x;
    sdl.cursorY = top + y;
}

// One SDL event as a message; false for events that carry none. Each event type is read
// through its own member of the union.
bool TranslateKey(const SDL_Event& event, WINDOW_MESSAGE* message) {
    unsigned int key = VirtualKeyOf(event.key.keysym.sym);
    if (key == 0) return false;
    // Windows sends keys pressed with Alt held, and F10, as system keys.
    bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || key == VK_F10;
    bool down = event.type == SDL_KEYDOWN;
    message->window = WindowFromID(event.key.windowID);
    message->message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    message->wParam = key;
    message->lParam = event.key.repeat ? (1 << 30) : 0;
    return true;
}

bool TranslateButton(const SDL_Event& event, WINDOW_MESSAGE* message) {
    MoveCursor(event.button.windowID, event.button.x, event.button.y);
    bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (event.button.button == SDL_BUTTON_LEFT) {
        message->message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (down) sdl.pressedSinceQuery[1] = true;
    } else if (event.button.button == SDL_BUTTON_RIGHT) {
        message->message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (down) sdl.pressedSinceQuery[2] = true;
    } else {
        return false;
    }
    message->window = WindowFromID(event.button.windowID);
    // The client position as Windows packs it: x in the low word, y in the high word, each as
    // 16 bits (a drag held outside the window gives negative values).
    uint32_t x = static_cast<uint32_t>(event.button.x) & 0xFFFF;
    uint32_t y = static_cast<uint32_t>(event.button.y) & 0xFFFF;
    message->lParam = static_cast<intptr_t>(y << 16 | x);
    return true;
}

bool TranslateDrop(const SDL_Event& event, WINDOW_MESSAGE* message) {
    // SDL's copy of the path is the receiver's to free: the message carries ours.
    const bool file = event.type == SDL_DROPFILE && event.drop.file && *event.drop.file;
    if (file) sdl.droppedFile = event.drop.file;
    SDL_free(event.drop.file);
    if (!file) return false;
    message->window = WindowFromID(event.drop.windowID);
    message->message = WM_DROPFILES;
    message->wParam = reinterpret_cast<uintptr_t>(sdl.droppedFile.c_str());
    return true;
}

bool Translate(const SDL_Event& event, WINDOW_MESSAGE* message) {
    *message = WINDOW_MESSAGE();
    if (event.type == MessageEvent()) {
        message->message = static_cast<unsigned int>(event.user.code);
        message->wParam = reinterpret_cast<uintptr_t>(event.user.data1);
        message->lParam = reinterpret_cast<intptr_t>(event.user.data2);
        return true;
    }
    switch (event.type) {
        case SDL_QUIT:
            message->message = WM_CLOSE;
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
            message->window = WindowFromID(event.window.windowID);
            message->message = WM_CLOSE;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return TranslateKey(event, message);
        case SDL_MOUSEMOTION:
            MoveCursor(event.motion.windowID, event.motion.x, event.motion.y);
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return TranslateButton(event, message);
        case SDL_DROPFILE:
        case SDL_DROPTEXT: return TranslateDrop(event, message);
        default:
            return false;
    }
}

// Xlib's handler of a lost connection, which SDL leaves at Xlib's default (print and exit):
// the window procedure hears of it first, then Xlib ends the process with code 1.
int DisplayLost(Display*) {
    WINDOW_MESSAGE message;
    message.message = WM_ENDSESSION;
    PlatformDispatchMessage(message);
    PlatformReportFailure("the connection to the X server is lost");
    return 0;
}

bool Refused(PLATFORM_STEP step) { return platformChoice.input->refuses(step); }

// The fixed size told to the window manager: minimum = maximum (which SDL's X11 driver also
// writes into the size hints of a window that is not resizable) and, on X11, the Motif hints'
// functions, the only ones that take the maximise box away: moving and closing, nothing else.
void FixWindowSize(SDL_Window* window, int width, int height) {
    SDL_SetWindowMinimumSize(window, width, height);
    SDL_SetWindowMaximumSize(window, width, height);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const unsigned long functionsGiven = 1, move = 4, close = 32;
    const unsigned long hints[5] = {functionsGiven, move | close, 0, 0, 0};
    Display* display = info.info.x11.display;
    const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// ---- The user at the machine -----------------------------------------------------------------

bool ChangeDisplayMode(int width, int height, int colorBits) {
    SDL_DisplayMode wanted = {};
    wanted.format = colorBits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &closest) || closest.w != width || closest.h != height) {
        PlatformReportFailure("the display has no %dx%d mode", width, height);
        return false;
    }
    sdl.fullscreenMode = closest;
    sdl.fullscreenModeSet = true;
    return true;
}

void RestoreDisplayMode() {
    if (sdl.fullscreenWindow) SDL_SetWindowFullscreen(sdl.fullscreenWindow, 0);
    sdl.fullscreenModeSet = false;
}

void ShowCursor(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool AskYesNo(const char* caption, const char* text, QUESTION_ICON icon) {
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
        PlatformReportFailure("no message box: %s", SDL_GetError());
        return false;
    }
    return pressed == 1;
}

bool SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int GetSwapInterval() { return SDL_GL_GetSwapInterval(); }

bool GetClientArea(PLATFORM_WINDOW* window, int* width, int* height) {
    SDL_GL_GetDrawableSize(WindowOf(window), width, height);
    const Uint32 flags = SDL_GetWindowFlags(WindowOf(window));
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

bool ButtonDown(int button) {
    const Uint32 state = SDL_GetGlobalMouseState(nullptr, nullptr);
    return (state & SDL_BUTTON(button == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT)) != 0;
}

void GetCursorPos(int* x, int* y) {
    *x = sdl.cursorX;
    *y = sdl.cursorY;
}

uint32_t Milliseconds() {
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Only a script makes a step fail on purpose.
bool RefusesNothing(PLATFORM_STEP) { return false; }

}  // namespace

const INPUT_SOURCE userInput = {
    .askYesNo = AskYesNo,
    .changeDisplayMode = ChangeDisplayMode,
    .restoreDisplayMode = RestoreDisplayMode,
    .showCursor = ShowCursor,
    .setSwapInterval = SetSwapInterval,
    .getSwapInterval = GetSwapInterval,
    .getClientArea = GetClientArea,
    .buttonDown = ButtonDown,
    .getCursorPos = GetCursorPos,
    .milliseconds = Milliseconds,
    .refuses = RefusesNothing,
};

// ---- Window class ----------------------------------------------------------------------------

bool PlatformRegisterClass(const char* className, WINDOW_PROCEDURE procedure) {
    if (sdl.registered || Refused(STEP_REGISTER_CLASS)) return false;
    // The X11 window class takes its name from here.
    SDL_SetHint(SDL_HINT_APP_NAME, className);
    setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
    // One close request per close: the close box must not also raise SDL's quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, platformChoice.videoDriver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        PlatformReportFailure("no video: %s", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(DisplayLost);
    // Without a display SDL falls back on a driver that shows nothing; only a run that named
    // its driver may have one.
    const bool showsNothing =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (showsNothing && !platformChoice.videoDriver) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((x11 && *x11) || (wayland && *wayland))
            PlatformReportFailure("cannot open the display %s%s%s", x11 && *x11 ? x11 : "",
                         x11 && *x11 && wayland && *wayland ? " or " : "", wayland && *wayland ? wayland : "");
        else
            PlatformReportFailure("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl.registered = true;
    sdl.procedure = procedure;
    sdl.pressedSinceQuery[1] = sdl.pressedSinceQuery[2] = false;
    return true;
}

bool PlatformUnregisterClass(const char*) {
    if (!sdl.registered) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl.registered = false;
    sdl.procedure = nullptr;
    return true;
}

// ---- Window, drawable, pixel format, context ------------------------------------------------

PLATFORM_WINDOW* PlatformCreateWindow(const char* title, int width, int height, bool fullscreen,
                                      const PIXEL_FORMAT& request) {
    if (Refused(STEP_CREATE_WINDOW)) return nullptr;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0);
    // A legacy context at whatever version the driver gives, from 1.1 up: with no profile and a
    // version below 3, SDL makes it with plain glXCreateContext on X11, and EGL returns the
    // driver's highest compatible version. (Asking for a compatibility profile makes SDL ask
    // for 2.1 through glXCreateContextAttribsARB, which a driver below 2.0 refuses.) The
    // extension checks then decide which techniques are offered. A core profile is asked for
    // by version and mask, as the GLES 3 renderer draws: OpenGL 3.3 or later without fixed function.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, request.coreProfile ? 3 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, request.coreProfile ? 3 : 1);
    if (request.coreProfile) SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!window) {
        // Where the display has no OpenGL (an X server without GLX), SDL's reason says so.
        PlatformReportFailure("no OpenGL window on the display: %s", SDL_GetError());
        return nullptr;
    }
    if (!fullscreen) FixWindowSize(window, width, height);
    if (fullscreen && sdl.fullscreenModeSet) {
        SDL_SetWindowDisplayMode(window, &sdl.fullscreenMode);
        sdl.fullscreenWindow = window;
    }
    return reinterpret_cast<PLATFORM_WINDOW*>(window);
}

bool PlatformDestroyWindow(PLATFORM_WINDOW* window) {
    if (!window) return false;
    if (sdl.fullscreenWindow == WindowOf(window)) sdl.fullscreenWindow = nullptr;
    SDL_DestroyWindow(WindowOf(window));
    return true;
}

// SDL draws to the window itself: the window is its own drawable.
PLATFORM_DC* PlatformGetDC(PLATFORM_WINDOW* window) {
    return Refused(STEP_GET_DC) ? nullptr : reinterpret_cast<PLATFORM_DC*>(window);
}

// Nothing to release on SDL: true when the drawable is the window's own.
bool PlatformReleaseDC(PLATFORM_WINDOW* window, PLATFORM_DC* dc) {
    return dc == reinterpret_cast<PLATFORM_DC*>(window);
}

// SDL chose the format with the window: format 1 names it, whatever the request.
int PlatformChoosePixelFormat(PLATFORM_DC* dc, const PIXEL_FORMAT&) {
    return dc && !Refused(STEP_CHOOSE_FORMAT) ? 1 : 0;
}

// SDL set the format when it made the window: true when the format is the window's own (1).
bool PlatformSetPixelFormat(PLATFORM_DC* dc, int format, const PIXEL_FORMAT&) {
    return dc && format == 1 && !Refused(STEP_SET_FORMAT);
}

// SDL makes a new context current; the binding before it is put back, so that the context
// becomes current only by the activation step, as a WGL context does.
PLATFORM_CONTEXT* PlatformCreateContext(PLATFORM_DC* dc) {
    if (Refused(STEP_CREATE_CONTEXT)) return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(WindowOf(dc));
    if (!context) PlatformReportFailure("no GL context: %s", SDL_GetError());
    else SDL_GL_MakeCurrent(previousWindow, previous);
    return static_cast<PLATFORM_CONTEXT*>(context);
}

bool PlatformMakeCurrent(PLATFORM_DC* dc, PLATFORM_CONTEXT* context) {
    if (context && Refused(STEP_MAKE_CURRENT)) return false;
    return SDL_GL_MakeCurrent(WindowOf(dc), static_cast<SDL_GLContext>(context)) == 0;
}

bool PlatformDeleteContext(PLATFORM_CONTEXT* context) {
    if (!context) return false;
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    return true;
}

PLATFORM_CONTEXT* PlatformGetCurrentContext() {
    return static_cast<PLATFORM_CONTEXT*>(SDL_GL_GetCurrentContext());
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

intptr_t PlatformDispatchMessage(const WINDOW_MESSAGE& message) {
    if (!sdl.procedure) return 0;
    return sdl.procedure(message.window, message.message, message.wParam, message.lParam);
}

// ---- Polled input ----------------------------------------------------------------------------

int PlatformGetAsyncKeyState(int virtualKey) {
    const int button = virtualKey == VK_LBUTTON ? 1 : virtualKey == VK_RBUTTON ? 2 : 0;
    if (button == 0) return 0;
    const bool down = platformChoice.input->buttonDown(button);
    const bool pressed = sdl.pressedSinceQuery[button];
    sdl.pressedSinceQuery[button] = false;
    return down ? 0x8000 : (pressed ? 1 : 0);
}

// ---- GL loader -------------------------------------------------------------------------------

void* PlatformGetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
