// Loads an ARB vertex program text from a file into the program object currently bound.
#pragma once

#include <GL/gl.h>

// Reads fileName whole, byte for byte, and hands it to glProgramStringARB for target. True when
// the driver accepted it. A file that cannot be opened or sized, or a failed allocation, is
// reported on standard output only; a rejected text gives two log entries: the error position
// with the file name, then the driver's error string. Needs DetectArbVertexProgram to have
// succeeded and a program object bound.
bool LoadVertexProgram(GLenum target, const char* fileName);
