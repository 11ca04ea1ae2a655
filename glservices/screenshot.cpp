// The screenshot writer: the frame being drawn saved as an uncompressed 32-bit TGA under the
// first free name of screen000.tga to screen999.tga.
//
// A name is free only if nothing at all has it. The shot is written to a temporary name of its
// own, made exclusively and never through a symbolic link, and only once it is written in full
// is it given the free name, by a rename that takes no name that is already taken: so whatever
// already has a name (someone's file that we may not even read, a link, dangling or not, a
// FIFO, a folder) is left alone and the next number is tried, and a shot cut off by a crash or
// a kill is never found under a shot's name. The search starts at 0 every time, so a deleted
// file's number is used again first.
#include "glservices/screenshot.h"

#include "platform/app_window.h"

#include "glservices/log_file.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The first number from first on whose name nothing has, or -1.
int FirstFreeNumber(int first, char (&fileName)[24]) {
    struct stat status;
    for (int number = first; number < 1000; ++number) {
        std::snprintf(fileName, sizeof fileName, "screen%03d.tga", number);
        if (lstat(fileName, &status) != 0 && errno == ENOENT) return number;
    }
    return -1;
}

// Makes an empty file of a name no one has, beside the shot's, and returns its descriptor; -1
// with errno set when it cannot be made.
int CreateTemporary(const char* fileName, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = std::string(fileName) + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the written file the first free name from fileName's number on, never over a name
// that is taken. False with errno set.
bool Publish(const std::string& temporary, int number, char (&fileName)[24]) {
    for (; number >= 0; number = FirstFreeNumber(number + 1, fileName)) {
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, fileName, RENAME_NOREPLACE) == 0) return true;
        // A file system that cannot rename so: a second name, which link never puts over another.
        if ((errno == EINVAL || errno == ENOSYS) && link(temporary.c_str(), fileName) == 0) {
            unlink(temporary.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// The TGA file on fd, which it closes: false, with errno's reason, when it could not be written
// in full.
bool WriteTga(int fd, int width, int height, const unsigned char* pixels, int* reason) {
    // Uncompressed true-colour, no ID or colour map, origin at the bottom left.
    const unsigned char header[18] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>((width >> 8) & 0xFF),
        static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>((height >> 8) & 0xFF),
        32, 0};
    const size_t size = size_t(width) * size_t(height) * 4;
    FILE* file = fdopen(fd, "wb");
    bool written = file && std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                   std::fwrite(pixels, 1, size, file) == size;
    *reason = errno;
    if (!file) close(fd);
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        *reason = errno;
    }
    return written;
}

}  // namespace

void WriteScreenshot() {
    const APP_WINDOW& window = appWindow;
    const int width = window.width, height = window.height;
    if (const char* hidden = appWindow.FrameHidden()) {
        errorLog.WriteError("Screenshot not saved: %s", hidden);
        return;
    }
    char fileName[24];  // room for any int, which the compiler cannot rule out
    const int number = FirstFreeNumber(0, fileName);
    if (number < 0) {
        errorLog.WriteError("No space to save screenshot - 0-999 exist");
        return;
    }
    std::string temporary;
    const int fd = CreateTemporary(fileName, temporary);
    if (fd < 0) {
        const int reason = errno;
        errorLog.WriteError("Unable to create screenshot file %s", fileName);
        std::fprintf(stderr, "Unable to create screenshot file %s: %s\n", fileName, std::strerror(reason));
        return;
    }
    errorLog.WriteSuccess("Saving %s", fileName);

    // From here on every failure removes the temporary file again.
    const size_t size = size_t(width) * size_t(height) * 4;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size]);
    if (!pixels) {
        close(fd);
        unlink(temporary.c_str());
        errorLog.WriteError("Unable to allocate memory for screen data");
        return;
    }
    // Bottom row first, rows back to back at the default pack alignment of 4.
    glReadPixels(window.frameLeft, window.frameBottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    // TGA keeps BGRA. The frame's alpha is not what the window shows (the tori are drawn with
    // alpha 0), and a viewer that honours it would show holes: the shot is opaque.
    for (size_t i = 0; i < size; i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }

    int reason = 0;
    bool written = WriteTga(fd, width, height, pixels.get(), &reason);
    pixels.reset();
    if (written && !Publish(temporary, number, fileName)) {
        written = false;
        reason = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        errorLog.WriteError("Unable to write screenshot file %s", fileName);
        std::fprintf(stderr, "Unable to write screenshot file %s: %s\n", fileName, std::strerror(reason));
        return;
    }
    errorLog.WriteSuccess("Saved Screenshot: %s", fileName);
}
