#include "glservices/vertex_program_loader.h"

#include "glservices/extensions.h"
#include "glservices/log_file.h"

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

// The loader's own failures go to standard output only, not to the log.
void Say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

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
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed) {
        folders.push_back(binary.parent_path().string());
        folders.push_back((binary.parent_path() / DATA_FROM_BINARIES).lexically_normal().string());
    }
    return folders;
}

// A descriptor of the first of the folders that holds fileName, or -1 after saying which
// folders were tried. Only a missing file sends the search on: a file that is there but cannot
// be read is reported, rather than passed over for another folder's.
int OpenProgramText(const char* fileName, struct stat* status) {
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
            std::printf("Unable to open vertex program %s: %s\n", shown.c_str(),
                        errno == EINVAL ? "not a regular file" : std::strerror(errno));
            std::fflush(stdout);
            return -1;
        }
    }
    std::string tried;
    for (size_t i = 0; i < folders.size(); ++i)
        tried += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
    const std::string name = fileName[0] == '/' ? std::filesystem::path(fileName).filename().string() : fileName;
    std::printf("Unable to open vertex program \"%s\": it is not in %s\n", name.c_str(), tried.c_str());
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

bool LoadVertexProgram(GLenum target, const char* fileName) {
    struct stat status;
    int fd = OpenProgramText(fileName, &status);
    if (fd < 0) return false;
    if (status.st_size > maxProgramBytes) {
        close(fd);
        errorLog.WriteError("Vertex program %s is %lld bytes long, more than the %ld bytes a program text may have",
                            fileName, static_cast<long long>(status.st_size), maxProgramBytes);
        return false;
    }
    // The driver is given the length, but Mesa still runs strlen over the text, so a
    // terminator follows it; it is never counted in the length.
    const size_t size = static_cast<size_t>(status.st_size);
    char* text = new (std::nothrow) char[size + 1];
    if (!text) {
        close(fd);
        Say("Unable to allocate space for vertex program text\n");
        return false;
    }
    // Byte for byte: the driver gets the line ends exactly as stored.
    const size_t length = ReadUpTo(fd, text, size);
    close(fd);
    text[length] = '\0';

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
