// Loads an ARB vertex program text from a file into the program object currently bound.
#pragma once

#include <GL/gl.h>

// Reads fileName whole, byte for byte, and hands it to glProgramStringARB for target. True when
// the driver accepted it. The file is looked for in the working folder, then in the running
// program's folder, then in the installed data folder (share/shadow-volumes beside the
// program's bin/). None having it (the message names every folder tried), anything but a
// regular file, or a failed allocation, is reported on standard output only. A file over a few MiB is refused unread,
// with a log entry that gives its name and size. A rejected text gives two log entries: the
// error position with the file name, then the driver's error string. Needs
// DetectArbVertexProgram to have succeeded and a program object bound.
bool LoadVertexProgram(GLenum target, const char* fileName);
