// Definitions of the globals, in the order static construction must run them.
#include "app/globals.h"

LOG_FILE errorLog;       // the run log; emptied by WinMain
APP_WINDOW appWindow;    // the window, context, font and polled input; made by InitDemo
