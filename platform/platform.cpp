// The calls of platform.h that are the same on every display, and those that belong to the
// run's input source (backend.h).
#include "platform/backend.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string lastFailure;  // the display's last reason, until taken

}  // namespace

void PlatformReportFailure(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lastFailure = text;
    std::fprintf(stderr, "platform: %s\n", text);
}

std::string PlatformTakeFailure() {
    std::string taken;
    taken.swap(lastFailure);
    return taken;
}

PLATFORM_CHOICE platformChoice = {.videoDriver = nullptr, .input = &userInput};

void PlatformPrepareProcess() {
    // The lower descriptors are open by the time each is looked at, so open takes its number.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void PostQuitMessage(int exitCode) {
    WINDOW_MESSAGE quit;
    quit.message = WM_QUIT;
    quit.wParam = static_cast<uintptr_t>(exitCode);
    PlatformPostMessage(quit);
}

intptr_t PlatformDefWindowProc(PLATFORM_WINDOW*, unsigned int, uintptr_t, intptr_t) { return 0; }

// ---- The input source's calls ----------------------------------------------------------------

bool PlatformAskYesNo(const char* caption, const char* text, QUESTION_ICON icon) {
    return platformChoice.input->askYesNo(caption, text, icon);
}

bool PlatformChangeDisplayMode(int width, int height, int colorBits) {
    return platformChoice.input->changeDisplayMode(width, height, colorBits);
}

void PlatformRestoreDisplayMode() { platformChoice.input->restoreDisplayMode(); }

void PlatformShowCursor(bool show) { platformChoice.input->showCursor(show); }

bool PlatformSetSwapInterval(int interval) { return platformChoice.input->setSwapInterval(interval); }

int PlatformGetSwapInterval() { return platformChoice.input->getSwapInterval(); }

bool PlatformGetClientArea(PLATFORM_WINDOW* window, int* width, int* height) {
    return platformChoice.input->getClientArea(window, width, height);
}

void PlatformGetCursorPos(int* x, int* y) { platformChoice.input->getCursorPos(x, y); }

uint32_t PlatformMilliseconds() { return platformChoice.input->milliseconds(); }
