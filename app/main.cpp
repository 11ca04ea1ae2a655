// The entry point: the program is WinMain, run from the folder that holds its files.
#include "app/demo.h"

#include <csignal>

int main(int, char**) {
    // Standard output may be a pipe whose reader has gone (`shadow-volumes | true`): a write to
    // it must fail and be forgotten, not end the process. The disposition belongs to the whole
    // process, so it is set here, before anything runs that could write.
    std::signal(SIGPIPE, SIG_IGN);
    return WinMain(nullptr, nullptr, nullptr, 0);
}
