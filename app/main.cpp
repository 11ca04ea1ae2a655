// The entry point: the command line, then WinMain, run from any folder.
#include "app/demo.h"
#include "app/globals.h"
#include "glservices/program_path.h"

#include "platform/platform.h"

#include <cstdio>
#include <exception>
#include <new>

// Memory that runs out in the start-up ends it in a line, not an abort.
int main(int argc, char** argv) try {
    // Standard output may be closed, a pipe whose reader has gone or a file at its size limit:
    // writes to it must fail and be forgotten, not end the process or land elsewhere.
    PlatformPrepareProcess();
    NoteProgramPath(argv[0]);
    std::string error;
    if (!ParseCommandLine(PROGRAM_DEMO, std::vector<std::string>(argv + 1, argv + argc), &commandLine, &error)) {
        std::fprintf(stderr, "shadow-volumes: %s (see --help)\n", error.c_str());
        return 2;
    }
    const int answered = AnswerHelpOrVersion(PROGRAM_DEMO, commandLine);
    if (answered >= 0) return answered;
    return WinMain(nullptr, nullptr, nullptr, 0);
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "shadow-volumes: out of memory\n");
    return 1;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "shadow-volumes: %s\n", failure.what());
    return 1;
}
