// The platform layer's scripted backend, for tests and tools: the SDL backend on SDL's
// offscreen driver, with a script in the user's place. The window, context, message queue and
// event translation are the SDL backend's own; the cursor, the buttons, the millisecond
// counter, the answers to questions and the display mode are what the script set, and any
// step of window creation can be made to fail once.
#include "platform/backend.h"

#include <SDL.h>

#include <cstdio>

namespace {

struct HEADLESS_STATE {
    int cursorX = 0, cursorY = 0;
    bool left = false, right = false;
    uint32_t milliseconds = 0;
    bool answers[8] = {};
    int answersQueued = 0, answersTaken = 0;
    bool displayModeChangeFails = false;
    PLATFORM_STEP failNext = STEP_NONE;
    PLATFORM_WINDOW* window = nullptr;  // the window pushed events come from
    bool clientAreaSet = false, shown = true;
    int clientWidth = 0, clientHeight = 0;
    int swapInterval = 1;
    bool swapIntervalKept = false;
    HEADLESS_RECORD record;
};

HEADLESS_STATE script;

bool Fails(PLATFORM_STEP step) {
    if (script.failNext != step) return false;
    script.failNext = STEP_NONE;
    std::fprintf(stderr, "platform: step %d made to fail\n", step);
    return true;
}

bool RegisterClass(const char* className) {
    return !Fails(STEP_REGISTER_CLASS) && SdlStartVideo(className, "offscreen");
}

bool ChangeDisplayMode(int width, int height, int colorBits) {
    if (script.displayModeChangeFails) return false;
    HEADLESS_RECORD& record = script.record;
    record.displayModeChanged = true;
    record.modeWidth = width;
    record.modeHeight = height;
    record.modeBits = colorBits;
    return true;
}

void RestoreDisplayMode() { script.record.displayModeChanged = false; }

void ShowCursor(bool show) {
    script.record.cursorHidden = !show;
    sdlBackend.showCursor(show);
}

bool AskYesNo(const char*, const char* text, QUESTION_ICON) {
    script.record.questionsAsked++;
    script.record.lastQuestion = text;
    return script.answersTaken < script.answersQueued ? script.answers[script.answersTaken++] : false;
}

PLATFORM_WINDOW* CreateWindow(const char* title, int width, int height, bool fullscreen,
                              const PIXEL_FORMAT& request) {
    if (Fails(STEP_CREATE_WINDOW)) return nullptr;
    script.window = sdlBackend.createWindow(title, width, height, fullscreen, request);
    return script.window;
}

PLATFORM_DC* GetDC(PLATFORM_WINDOW* window) {
    return Fails(STEP_GET_DC) ? nullptr : sdlBackend.getDC(window);
}

int ChoosePixelFormat(PLATFORM_DC* dc, const PIXEL_FORMAT& request) {
    return Fails(STEP_CHOOSE_FORMAT) ? 0 : sdlBackend.choosePixelFormat(dc, request);
}

bool SetPixelFormat(PLATFORM_DC* dc, int format, const PIXEL_FORMAT& request) {
    return !Fails(STEP_SET_FORMAT) && sdlBackend.setPixelFormat(dc, format, request);
}

PLATFORM_CONTEXT* CreateContext(PLATFORM_DC* dc) {
    return Fails(STEP_CREATE_CONTEXT) ? nullptr : sdlBackend.createContext(dc);
}

bool MakeCurrent(PLATFORM_DC* dc, PLATFORM_CONTEXT* context) {
    if (context && Fails(STEP_MAKE_CURRENT)) return false;
    return sdlBackend.makeCurrent(dc, context);
}

bool SetSwapInterval(int interval) {
    script.record.swapIntervalAsked = interval;
    if (script.swapIntervalKept) return false;
    script.swapInterval = interval;
    return true;
}

int GetSwapInterval() { return script.swapInterval; }

bool GetClientArea(PLATFORM_WINDOW* window, int* width, int* height) {
    if (!script.clientAreaSet) return sdlBackend.getClientArea(window, width, height);
    *width = script.clientWidth;
    *height = script.clientHeight;
    return script.shown;
}

// The buttons are the scripted ones; presses come from the pushed events.
int GetAsyncKeyState(int virtualKey) {
    int button = virtualKey == VK_LBUTTON ? 1 : virtualKey == VK_RBUTTON ? 2 : 0;
    if (button == 0) return 0;
    bool down = button == 1 ? script.left : script.right;
    bool pressed = SdlTakeButtonPress(button);
    return down ? 0x8000 : (pressed ? 1 : 0);
}

void GetCursorPos(int* x, int* y) {
    *x = script.cursorX;
    *y = script.cursorY;
}

uint32_t Milliseconds() { return script.milliseconds; }

Uint32 WindowID() { return script.window ? SDL_GetWindowID(reinterpret_cast<SDL_Window*>(script.window)) : 0; }

PLATFORM_BACKEND HeadlessBackend() {
    PLATFORM_BACKEND backend = sdlBackend;
    backend.registerClass = RegisterClass;
    backend.changeDisplayMode = ChangeDisplayMode;
    backend.restoreDisplayMode = RestoreDisplayMode;
    backend.showCursor = ShowCursor;
    backend.askYesNo = AskYesNo;
    backend.createWindow = CreateWindow;
    backend.getDC = GetDC;
    backend.choosePixelFormat = ChoosePixelFormat;
    backend.setPixelFormat = SetPixelFormat;
    backend.createContext = CreateContext;
    backend.makeCurrent = MakeCurrent;
    backend.setSwapInterval = SetSwapInterval;
    backend.getSwapInterval = GetSwapInterval;
    backend.getClientArea = GetClientArea;
    backend.getAsyncKeyState = GetAsyncKeyState;
    backend.getCursorPos = GetCursorPos;
    backend.milliseconds = Milliseconds;
    return backend;
}

}  // namespace

void PlatformSelectHeadless() {
    static const PLATFORM_BACKEND headless = HeadlessBackend();
    platformBackend = &headless;
}

void HeadlessSetCursor(int x, int y) {
    script.cursorX = x;
    script.cursorY = y;
}

void HeadlessSetButtons(bool left, bool right) {
    script.left = left;
    script.right = right;
}

void HeadlessSetMilliseconds(uint32_t ms) { script.milliseconds = ms; }

void HeadlessQueueAnswer(bool yes) {
    if (script.answersTaken == script.answersQueued) script.answersTaken = script.answersQueued = 0;
    if (script.answersQueued < 8) script.answers[script.answersQueued++] = yes;
}

void HeadlessSetDisplayModeChangeFails(bool fails) { script.displayModeChangeFails = fails; }

void HeadlessSetClientArea(bool shown, int width, int height) {
    script.clientAreaSet = true;
    script.shown = shown;
    script.clientWidth = width;
    script.clientHeight = height;
}

void HeadlessKeepSwapInterval(int interval) {
    script.swapInterval = interval;
    script.swapIntervalKept = true;
}

const HEADLESS_RECORD& HeadlessRecord() { return script.record; }

void HeadlessPushKey(const char* keyName, bool down, bool repeat, bool alt) {
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = SDL_GetKeyFromName(keyName);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    event.key.windowID = WindowID();
    SDL_PushEvent(&event);
}

void HeadlessPushButton(int virtualKey, bool down, int x, int y) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = virtualKey == VK_LBUTTON ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    event.button.windowID = WindowID();
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void HeadlessPushQuit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void HeadlessHoldVideo() { SDL_InitSubSystem(SDL_INIT_VIDEO); }

void HeadlessFailStep(PLATFORM_STEP step) { script.failNext = step; }
