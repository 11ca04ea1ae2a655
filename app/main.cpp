// The entry point: the command line, then WinMain, run from any folder.
#include "app/demo.h"
#include "app/globals.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Standard output may be a pipe whose reader has gone (`shadow-volumes | true`): a write to
    // it must fail and be forgotten, not end the process. The disposition belongs to the whole
    // process, so it is set here, before anything runs that could write.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    if (!ParseCommandLine(PROGRAM_DEMO, std::vector<std::string>(argv + 1, argv + argc), &commandLine, &error)) {
        std::fprintf(stderr, "shadow-volumes: %s (see --help)\n", error.c_str());
        return 2;
    }
    const int answered = AnswerHelpOrVersion(PROGRAM_DEMO, commandLine);
    if (answered >= 0) return answered;
    return WinMain(nullptr, nullptr, nullptr, 0);
}
