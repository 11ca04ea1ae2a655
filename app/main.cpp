// The entry point: the program is WinMain, run from the folder that holds its files.
#include "app/demo.h"

int main(int, char**) { return WinMain(nullptr, nullptr, nullptr, 0); }
