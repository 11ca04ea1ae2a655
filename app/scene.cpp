#include "app/scene.h"

#include "app/globals.h"

void AdvanceScene() { appWindow.UpdateInput(); }
