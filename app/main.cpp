// The entry point: the command line, then WinMain, run from any folder.
#include "app/demo.h"
#include "app/globals.h"

#include "platform/platform.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Standard output may be closed, a pipe whose reader has gone or a file at its size limit:
    // writes to it must fail and be forgotten, not end the process or land elsewhere.
    PlatformPrepareProcess();
    std::string error;
    if (!ParseCommandLine(PROGRAM_DEMO, std::vector<std::string>(argv + 1, argv + argc), &commandLine, &error)) {
        std::fprintf(stderr, "shadow-volumes: %s (see --help)\n", error.c_str());
        return 2;
    }
    const int answered = AnswerHelpOrVersion(PROGRAM_DEMO, commandLine);
    if (answered >= 0) return answered;
    return WinMain(nullptr, nullptr, nullptr, 0);
}
