// The screenshot writer.
#pragma once

// Saves the frame in the back buffer as the first free "screen%03d.tga" of the working folder,
// each step in the run log; nothing when the window does not show the whole frame.
void WriteScreenshot();
