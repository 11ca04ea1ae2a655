// Headless runs: SDL's display on its offscreen driver, with a script as the input source. The
// window, context, message queue and event translation are the display's own; the cursor, the
// buttons, the millisecond counter, the answers to questions, the display mode, the swap
// interval and what the window shows are what the script set, and any step of window creation
// can be made to fail once. Events are pushed into SDL's queue, so they take the real
// translation path.
#include "platform/headless.h"

#include "platform/backend.h"

#include <SDL.h>

#include <cstdio>

namespace {

// The setters further down write this and the callbacks read it. No function clears it as a whole,
// so settings and the record last from one window to the next until overwritten.
struct HEADLESS_STATE {
    int cursorX = 0, cursorY = 0;
    bool left = false, right = false;
    uint32_t milliseconds = 0;
    // Answers from answersTaken up to answersQueued are still waiting; taken never passes queued,
    // and queued never passes 8.
    bool answers[8] = {};
    int answersQueued = 0, answersTaken = 0;
    bool displayModeChangeFails = false;
    PLATFORM_STEP failNext = STEP_NONE;
    bool clientAreaSet = false, shown = true;
    int clientWidth = 0, clientHeight = 0;
    int swapInterval = 1;
    bool swapIntervalKept = false;
    HEADLESS_RECORD record;
};

HEADLESS_STATE script;

// With no answer waiting the reply is no, and the question is still counted.
bool TakeAnswer(const char*, const char* text, QUESTION_ICON) {
    script.record.questionsAsked++;
    script.record.lastQuestion = text;
    return script.answersTaken < script.answersQueued ? script.answers[script.answersTaken++] : false;
}

bool RecordModeChange(int width, int height, int colorBits) {
    if (script.displayModeChangeFails) return false;
    HEADLESS_RECORD& record = script.record;
    record.displayModeChanged = true;
    record.modeWidth = width;
    record.modeHeight = height;
    record.modeBits = colorBits;
    return true;
}

// Only the flag is cleared: the size and depth of the last change stay readable.
void RecordModeRestored() { script.record.displayModeChanged = false; }

void RecordCursorShown(bool show) { script.record.cursorHidden = !show; }

bool RecordSwapInterval(int interval) {
    // Noted before the refusal, so the record shows what was asked even when the interval is kept.
    // After HeadlessKeepSwapInterval(0), asking for 1 records 1, returns false and leaves 0 in
    // force.
    script.record.swapIntervalAsked = interval;
    if (script.swapIntervalKept) return false;
    script.swapInterval = interval;
    return true;
}

int ScriptedSwapInterval() { return script.swapInterval; }

// Until the script forces another, the window shows what the display made.
bool ScriptedClientArea(PLATFORM_WINDOW* window, int* width, int* height) {
    if (!script.clientAreaSet) return userInput.getClientArea(window, width, height);
    *width = script.clientWidth;
    *height = script.clientHeight;
    return script.shown;
}

// The held state only: pushing a button event does not change it, and HeadlessSetButtons queues no
// event.
bool ScriptedButtonDown(int button) { return button == 1 ? script.left : script.right; }

void ScriptedCursor(int* x, int* y) {
    *x = script.cursorX;
    *y = script.cursorY;
}

uint32_t ScriptedMilliseconds() { return script.milliseconds; }

bool RefusesOnce(PLATFORM_STEP step) {
    if (script.failNext != step) return false;
    // Disarmed before refusing, so a second attempt at the same step goes through.
    script.failNext = STEP_NONE;
    std::fprintf(stderr, "platform: step %d made to fail\n", step);
    return true;
}

const INPUT_SOURCE scriptedInput = {
    .askYesNo = TakeAnswer,
    .changeDisplayMode = RecordModeChange,
    .restoreDisplayMode = RecordModeRestored,
    .showCursor = RecordCursorShown,
    .setSwapInterval = RecordSwapInterval,
    .getSwapInterval = ScriptedSwapInterval,
    .getClientArea = ScriptedClientArea,
    .buttonDown = ScriptedButtonDown,
    .getCursorPos = ScriptedCursor,
    .milliseconds = ScriptedMilliseconds,
    .refuses = RefusesOnce,
};

// The window the user looks at: the one whose context is current.
Uint32 WindowID() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // With no current context the ID is 0, which SDL matches to no window, so the translated
    // message names none.
    return window ? SDL_GetWindowID(window) : 0;
}

}  // namespace

// Must run before PlatformRegisterClass, which hands the driver name to SDL and accepts a driver
// that shows nothing only when one was named.
void PlatformSelectHeadless() { platformChoice = {.videoDriver = "offscreen", .input = &scriptedInput}; }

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
    // Slots are reused only once every answer is taken. With 8 queued and 3 taken a ninth is
    // dropped; with all 8 taken both counts return to 0 and it goes into slot 0.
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
    // A name SDL does not know gives a key code that TranslateKey drops, so no message comes of
    // it.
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

void HeadlessPushDrop(const char* path) {
    SDL_Event event = {};
    event.type = SDL_DROPFILE;
    // TranslateDrop releases the path with SDL_free, so the event needs its own copy from SDL's
    // allocator.
    event.drop.file = SDL_strdup(path);
    event.drop.windowID = WindowID();
    SDL_PushEvent(&event);
}

void HeadlessPushQuit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// SDL counts initialisations of a subsystem: this extra one keeps video running when
// PlatformUnregisterClass gives up its own.
void HeadlessHoldVideo() { SDL_InitSubSystem(SDL_INIT_VIDEO); }

// One step is armed at a time: a later call replaces the earlier one, and STEP_NONE disarms it.
void HeadlessFailStep(PLATFORM_STEP step) { script.failNext = step; }
