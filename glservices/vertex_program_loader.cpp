#include "glservices/vertex_program_loader.h"

#include "glservices/extensions.h"
#include "glservices/log_file.h"
#include "glservices/program_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Our program texts are a few kilobytes. A file larger than this is not a program text, and
// refusing it before it is read also keeps every length handed to the driver inside GLsizei.
const long maxProgramBytes = 4L << 20;
static_assert(maxProgramBytes <= INT_MAX, "a program's length must fit in GLsizei");


// A descriptor of the regular file, or -1 with errno set. The open cannot block: a FIFO in the
// text's place would otherwise wait for a writer for ever. A directory opens for reading on Linux.
int OpenRegular(const std::string& path, struct stat* status) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The folders a program text is looked for in, in order: the working folder, the folder of the
// running program (where the build puts the texts), and the installed data folder as seen from
// the installed program.
std::vector<std::string> ProgramTextFolders() {
    std::vector<std::string> folders;
    std::error_code failed;
    const std::filesystem::path working = std::filesystem::current_path(failed);
    folders.push_back(failed ? std::string(".") : working.string());
    const std::filesystem::path binary = RunningProgramPath();
    if (!binary.empty()) {
        folders.push_back(binary.parent_path().string());
        folders.push_back((binary.parent_path() / DATA_FROM_BINARIES).lexically_normal().string());
    }
    return folders;
}

// A descriptor of the first of the folders that holds fileName, or -1 after saying which
// folders were tried. The loader's own failures go to standard output only, not to the log. Only a missing file sends the search on: a file that is there but cannot
// be read is reported, rather than passed over for another folder's.
int OpenProgramText(const char* fileName, const char* kind, struct stat* status) {
    // A path from the root names one file, wherever the program runs.
    const std::vector<std::string> folders =
        fileName[0] == '/' ? std::vector<std::string>{std::filesystem::path(fileName).parent_path().string()}
                           : ProgramTextFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string path = i == 0 ? std::string(fileName) : folders[i] + "/" + fileName;
        const int fd = OpenRegular(path, status);
        if (fd >= 0) return fd;
        if (errno != ENOENT && errno != ENOTDIR) {
            const std::string shown = fileName[0] == '/' ? std::string(fileName) : folders[i] + "/" + fileName;
            std::printf("Unable to open %s %s: %s\n", kind, shown.c_str(),
                        errno == EINVAL ? "not a regular file" : std::strerror(errno));
            std::fflush(stdout);
            return -1;
        }
    }
    std::string tried;
    for (size_t i = 0; i < folders.size(); ++i)
        tried += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
    const std::string name = fileName[0] == '/' ? std::filesystem::path(fileName).filename().string() : fileName;
    std::printf("Unable to open %s \"%s\": it is not in %s\n", kind, name.c_str(), tried.c_str());
    std::fflush(stdout);
    return -1;
}

// Up to size bytes; fewer should the file have shrunk since it was sized.
size_t ReadUpTo(int fd, char* text, size_t size) {
    size_t length = 0;
    while (length < size) {
        ssize_t n = read(fd, text + length, size - length);
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    return length;
}

}  // namespace

bool ReadProgramText(const char* fileName, const char* kind, std::string* text) {
    struct stat status;
    int fd = OpenProgramText(fileName, kind, &status);
    if (fd < 0) return false;
    if (status.st_size > maxProgramBytes) {
        close(fd);
        errorLog.WriteError("%c%s %s is %lld bytes long, more than the %ld bytes a program text may have",
                            std::toupper(static_cast<unsigned char>(kind[0])), kind + 1, fileName, static_cast<long long>(status.st_size), maxProgramBytes);
        return false;
    }
    // Byte for byte: the driver gets the line ends exactly as stored.
    const size_t size = static_cast<size_t>(status.st_size);
    bool allocated = true;
    try {
        text->assign(size, '\0');
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        close(fd);
        std::printf("Unable to allocate space for %s text\n", kind);
        std::fflush(stdout);
        return false;
    }
    text->resize(ReadUpTo(fd, text->data(), size));
    close(fd);
    return true;
}

bool LoadVertexProgram(GLenum target, const char* fileName) {
    std::string text;
    if (!ReadProgramText(fileName, "vertex program", &text)) return false;
    // The driver is given the length, but Mesa still runs strlen over the text: a string's
    // terminator follows it and is never counted in the length.
    glext::glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.c_str());

    const char* errorString = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (errorPosition == -1) return true;

    errorLog.WriteError("Program error at position %d in %s", errorPosition, fileName);
    errorLog.WriteError("Error String:\n%s", errorString ? errorString : "");
    return false;
}

namespace {

// What the driver says of a shader or a program: its info log, read with the pair of calls for it.
template <typename GET_VALUE, typename GET_LOG>
std::string InfoLog(GLuint object, GET_VALUE getValue, GET_LOG getLog) {
    GLint length = 0;
    getValue(object, GL_INFO_LOG_LENGTH, &length);
    std::string message(static_cast<size_t>(std::max(length, 1)), '\0');
    getLog(object, length, nullptr, message.data());
    return message.c_str();
}

// A compiled shader of the kind given from the text in fileName, or 0 after the driver's
// message went to the log.
GLuint CompileShader(GLenum kind, const char* fileName) {
    using namespace glext;
    std::string text;
    if (!ReadProgramText(fileName, "shader", &text)) return 0;
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    errorLog.WriteError("Shader error in %s:\n%s", fileName, InfoLog(shader, glGetShaderiv, glGetShaderInfoLog).c_str());
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLuint LoadShaderProgram(const char* vertexFileName, const char* geometryFileName) {
    using namespace glext;
    const GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexFileName);
    if (!vertexShader) return 0;
    const GLuint geometryShader = geometryFileName ? CompileShader(GL_GEOMETRY_SHADER, geometryFileName) : 0;
    if (geometryFileName && !geometryShader) {
        glDeleteShader(vertexShader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    if (geometryShader) glAttachShader(program, geometryShader);
    // Attached, the shaders live as long as the program does.
    glDeleteShader(vertexShader);
    if (geometryShader) glDeleteShader(geometryShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    const std::string what = std::string(vertexFileName) + (geometryFileName ? std::string(" with ") + geometryFileName : "");
    errorLog.WriteError("Unable to link %s:\n%s", what.c_str(), InfoLog(program, glGetProgramiv, glGetProgramInfoLog).c_str());
    glDeleteProgram(program);
    return 0;
}
