// What a run of the platform layer is made of (private to platform/). The display is always
// SDL's (platform_sdl.cpp): window, context, swap, events, on the video driver the run names.
// What differs between a run at the machine and a headless one is that driver and the input
// source: everything the person at the machine, their screen or their window manager decides.
// The user's source is SDL's too; a script's is in its own library (platform_headless.cpp).
#pragma once

#include "platform/platform.h"

// Writes "platform: <reason>" to standard error and keeps the reason for PlatformTakeFailure.
void PlatformReportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct INPUT_SOURCE {
    // The fullscreen choice's yes/no questions. True for Yes.
    bool (*askYesNo)(const char* caption, const char* text, QUESTION_ICON icon);
    // The screen's mode for a fullscreen window, and the cursor over the program's windows.
    bool (*changeDisplayMode)(int width, int height, int colorBits);
    void (*restoreDisplayMode)();
    void (*showCursor)(bool show);
    // Whether buffer swaps wait for the display (a compositor may keep them waiting).
    bool (*setSwapInterval)(int interval);
    int (*getSwapInterval)();
    // What the window shows, which a window manager may force.
    bool (*getClientArea)(PLATFORM_WINDOW* window, int* width, int* height);
    // The mouse: whether the button (1 left, 2 right) is held now, and the cursor.
    bool (*buttonDown)(int button);
    void (*getCursorPos)(int* x, int* y);
    uint32_t (*milliseconds)();
    // Whether the display's next step of this kind is to fail.
    bool (*refuses)(PLATFORM_STEP step);
};

struct PLATFORM_CHOICE {
    const char* videoDriver;    // SDL's video driver by name; null: the one SDL finds, never offscreen
    const INPUT_SOURCE* input;
};

// The user at the machine (platform_sdl.cpp).
extern const INPUT_SOURCE userInput;

// The run's display driver and input source: the user on the display SDL finds, unless a
// headless run was selected (headless.h).
extern PLATFORM_CHOICE platformChoice;
