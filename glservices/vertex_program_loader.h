// Loads an ARB vertex program text from a file into the program object currently bound.
#pragma once

#include <GL/gl.h>

// Reads fileName whole, byte for byte, and hands it to glProgramStringARB for target. True when
// the driver accepted it. Anything but a regular file cannot be opened; that, or a failed
// allocation, is reported on standard output only. A file over a few MiB is refused unread,
// with a log entry that gives its name and size. A rejected text gives two log entries: the
// error position with the file name, then the driver's error string. Needs
// DetectArbVertexProgram to have succeeded and a program object bound.
bool LoadVertexProgram(GLenum target, const char* fileName);
