// Loads the program texts: an ARB vertex program into the program object currently bound, and
// a pair of GLSL shaders linked into a program of their own.
#pragma once

#include <GL/gl.h>

#include <string>

// Reads fileName whole, byte for byte, and hands it to glProgramStringARB for target. True when
// the driver accepted it. The file is looked for in the working folder, then in the running
// program's folder, then in the installed data folder (share/shadow-volumes beside the
// program's bin/). None having it (the message names every folder tried), anything but a
// regular file, or a failed allocation, is reported on standard output only. A file over a few MiB is refused unread,
// with a log entry that gives its name and size. A rejected text gives two log entries: the
// error position with the file name, then the driver's error string. Needs
// DetectArbVertexProgram to have succeeded and a program object bound.
bool LoadVertexProgram(GLenum target, const char* fileName);

// The whole text of fileName, byte for byte, from the first of the folders above that has it.
// False, with the reasons above, when there is none or it cannot be read; kind ("vertex
// program", "shader") names the text in them.
bool ReadProgramText(const char* fileName, const char* kind, std::string* text);

// A program of the vertex shader and the geometry shader in the two files (or, with no
// geometry file, of the vertex shader alone), linked, with no fragment shader (the
// fixed-function fragment stage runs after them). 0 when a text cannot be read, or after a
// compile or link failure, which the log gives with the driver's message. Needs
// DetectGeometryShader to have succeeded.
GLuint LoadShaderProgram(const char* vertexFileName, const char* geometryFileName);
