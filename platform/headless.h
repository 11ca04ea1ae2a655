// Headless runs, for tests and tools only: the calls that select SDL's offscreen display and put
// a script in the user's place. They live in a library of their own (platform_headless.cpp),
// which the demo does not link.
#pragma once

#include "platform/platform.h"

// Selects the headless run: the display on SDL's offscreen driver from the next
// PlatformRegisterClass, and the script below in the user's place: from now on the cursor, the
// buttons, the millisecond counter, the questions' answers, the display mode, the swap interval
// and what the window shows are the ones scripted here, not the real ones. Never chosen by
// itself: without this call a missing display fails the class registration.
void PlatformSelectHeadless();

// Scripted state of a headless run.
void HeadlessSetCursor(int x, int y);
void HeadlessSetButtons(bool left, bool right);
void HeadlessSetMilliseconds(uint32_t ms);
// Answers the next yes/no questions in order; unanswered questions get No.
void HeadlessQueueAnswer(bool yes);
// Whether the next display-mode change succeeds (it does unless told otherwise).
void HeadlessSetDisplayModeChangeFails(bool fails);
// What the window shows from now on, as PlatformGetClientArea reports it: whether it is on
// the screen, and its size (a window manager's doing on a real display).
void HeadlessSetClientArea(bool shown, int width, int height);
// The swap interval starts at 1 and becomes the one asked for, unless this was called: then
// it stays at interval whatever is asked, as on a compositor whose swaps always wait.
void HeadlessKeepSwapInterval(int interval);

struct HEADLESS_RECORD {
    int questionsAsked = 0;
    const char* lastQuestion = nullptr;
    bool displayModeChanged = false;  // a mode change is in force
    int modeWidth = 0, modeHeight = 0, modeBits = 0;
    bool cursorHidden = false;
    int swapIntervalAsked = -1;       // the last swap interval asked for; -1: none
};
const HEADLESS_RECORD& HeadlessRecord();

// Pushes a key or button event of the window whose context is current (the one the user looks
// at) into the window system's queue, so that it reaches the program through the same
// translation as a real one. keyName is SDL's key name ("F1", "Escape", "P", "Up"); repeat
// marks an auto-repeated key-down; alt holds Alt; x and y are the button event's position in
// the window.
void HeadlessPushKey(const char* keyName, bool down, bool repeat = false, bool alt = false);
void HeadlessPushButton(int virtualKey, bool down, int x = 0, int y = 0);
// Pushes a file dropped on that window, as a file manager's drag and drop ends.
void HeadlessPushDrop(const char* path);
// Pushes the window system's quit event (what SIGINT and SIGTERM raise).
void HeadlessPushQuit();

// Holds SDL's video open past the class's unregistration, for the rest of the process, so that
// a test's own window and context outlive the program's.
void HeadlessHoldVideo();

// Makes the next platform step of this kind fail once, to exercise the failure paths.
void HeadlessFailStep(PLATFORM_STEP step);
