// The entry point: the program is WinMain, run from the folder that holds its files.
#include "app/demo.h"

#include "platform/platform.h"

int main(int, char**) {
    // Standard output may be closed, a pipe whose reader has gone or a file at its size limit:
    // writes to it must fail and be forgotten, not end the process or land elsewhere.
    PlatformPrepareProcess();
    return WinMain(nullptr, nullptr, nullptr, 0);
}
