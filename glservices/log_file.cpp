// Only a regular file of that name is opened, never through a symbolic link and never in a way
// that could block: a FIFO or a device in the log's place is a log that cannot be opened. Each
// entry is formatted in full first and handed to the kernel in one write; a write that comes up
// short (a full disk, a file size limit) is cut back to where the entry began, so the log never
// holds half an entry and the next entry starts on a line of its own. The echo of an error entry
// comes after the entry is on disk, and a failed echo (standard output a closed pipe or a full
// disk) loses nothing. A log that cannot be made at all is said once, with the reason, on
// standard error.
#include "glservices/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of the regular file, or -1.
int OpenRegular(const char* fileName, int flags) {
    int fd = open(fileName, flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The marker, the message and the line end, as one string.
std::string Format(const char* marker, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string entry(marker);
    if (length > 0) {
        const size_t at = entry.size();
        entry.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(&entry[at], static_cast<size_t>(length) + 1, format, args);
        entry.resize(at + static_cast<size_t>(length));
    }
    entry += '\n';
    return entry;
}

// Why the log cannot be made, for standard error: the log itself is what failed.
void ReportUnusable(const char* fileName, int error) {
    struct stat status;
    const char* why = std::strerror(error);
    if (lstat(fileName, &status) == 0 && !S_ISREG(status.st_mode))
        why = S_ISLNK(status.st_mode) ? "a link has its name" : "something other than a file has its name";
    std::fprintf(stderr, "Cannot create the run log \"%s\": %s\n", fileName, why);
}

}  // namespace

bool LOG_FILE::Init(const char* fileName) {
    this->fileName = fileName;
    int fd = OpenRegular(fileName, 0);
    // Emptied only once it is known to be a regular file.
    const bool emptied = fd >= 0 && ftruncate(fd, 0) == 0;
    if (!emptied) ReportUnusable(fileName, errno);
    if (fd >= 0) close(fd);
    return emptied;
}

void LOG_FILE::WriteError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteEntry("<!> ", true, format, args);
    va_end(args);
}

void LOG_FILE::WriteSuccess(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteEntry("<-> ", false, format, args);
    va_end(args);
}

void LOG_FILE::WriteBlankLine() { Append("\n"); }

// Appends the text whole, or leaves the file as it was.
void LOG_FILE::Append(const std::string& text) {
    int fd = OpenRegular(fileName.c_str(), O_APPEND);
    if (fd < 0) return;
    const off_t start = lseek(fd, 0, SEEK_END);
    const ssize_t written = write(fd, text.data(), text.size());
    // Should even the cut fail, there is nowhere left to say so.
    if (written > 0 && written != static_cast<ssize_t>(text.size()) && start >= 0)
        static_cast<void>(ftruncate(fd, start) == 0);
    close(fd);
}

void LOG_FILE::WriteEntry(const char* marker, bool echo, const char* format, va_list args) {
    const std::string entry = Format(marker, format, args);
    Append(entry);
    if (!echo) return;
    std::fwrite(entry.data(), 1, entry.size(), stdout);
    std::fflush(stdout);
    std::clearerr(stdout);  // a failed echo is forgotten: the next one is tried afresh
}
