#include "glservices/vertex_program_loader.h"

#include "glservices/extensions.h"
#include "glservices/log_file.h"

#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace {

// The loader's own failures go to standard output only, not to the log.
void Say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The file's size in bytes, or -1 when it has none: only a regular file has one. A directory
// opens for reading on Linux, and seeking to its end may even give a position.
long FileSize(FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

bool LoadVertexProgram(GLenum target, const char* fileName) {
    // Binary mode: the driver gets the line ends exactly as stored.
    FILE* file = std::fopen(fileName, "rb");
    long size = file ? FileSize(file) : -1;
    if (size < 0) {
        if (file) std::fclose(file);
        Say("Unable to open vertex program\n");
        return false;
    }
    // The driver is given the length, but Mesa still runs strlen over the text, so a
    // terminator follows it; it is never counted in the length.
    char* text = new (std::nothrow) char[size + 1];
    if (!text) {
        std::fclose(file);
        Say("Unable to allocate space for vertex program text\n");
        return false;
    }
    size_t length = std::fread(text, 1, size, file);
    std::fclose(file);
    text[length] = '\0';

    // Only what was read goes to the driver, should the file have shrunk since it was sized.
    glext::glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(length), text);
    delete[] text;

    const char* errorString = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (errorPosition == -1) return true;

    errorLog.WriteError("Program error at position %d in %s", errorPosition, fileName);
    errorLog.WriteError("Error String:\n%s", errorString ? errorString : "");
    return false;
}
