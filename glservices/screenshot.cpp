// The screenshot writer: the frame being drawn saved as an uncompressed 32-bit TGA under the
// first free name of screen000.tga to screen999.tga.
//
// A name is free only if nothing at all has it. The file is created exclusively and never
// through a symbolic link, so whatever already has a name (someone's file that we may not even
// read, a link, dangling or not, a FIFO, a folder) is left alone and the next number is tried.
// The search starts at 0 every time, so a deleted file's number is used again first.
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
#include <unistd.h>
#include <utility>

namespace {

// Makes the first free name, empty, and returns its descriptor; -1 when every name is taken or
// the file cannot be made, after logging which.
int CreateFirstFreeName(char (&fileName)[16]) {
    for (int number = 0; number < 1000; ++number) {
        std::snprintf(fileName, sizeof fileName, "screen%03d.tga", number);
        int fd = open(fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            const int reason = errno;
            errorLog.WriteError("Unable to create screenshot file %s", fileName);
            std::fprintf(stderr, "Unable to create screenshot file %s: %s\n", fileName, std::strerror(reason));
            return -1;
        }
    }
    errorLog.WriteError("No space to save screenshot - 0-999 exist");
    return -1;
}

}  // namespace

void APP_WINDOW::WriteScreenshot() {
    if (const char* hidden = FrameHidden()) {
        errorLog.WriteError("Screenshot not saved: %s", hidden);
        return;
    }
    char fileName[16];
    int fd = CreateFirstFreeName(fileName);
    if (fd < 0) return;
    errorLog.WriteSuccess("Saving %s", fileName);

    // The file made above holds no shot until it is written in full, so every failure from
    // here on removes it again.
    const size_t size = size_t(width) * size_t(height) * 4;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size]);
    if (!pixels) {
        close(fd);
        unlink(fileName);
        errorLog.WriteError("Unable to allocate memory for screen data");
        return;
    }
    // Bottom row first, rows back to back at the default pack alignment of 4.
    glReadPixels(frameLeft, frameBottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    // TGA keeps BGRA. The frame's alpha is not what the window shows (the tori are drawn with
    // alpha 0), and a viewer that honours it would show holes: the shot is opaque.
    for (size_t i = 0; i < size; i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }

    // Uncompressed true-colour, no ID or colour map, origin at the bottom left.
    const unsigned char header[18] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>((width >> 8) & 0xFF),
        static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>((height >> 8) & 0xFF),
        32, 0};
    FILE* file = fdopen(fd, "wb");
    bool written = file && std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                   std::fwrite(pixels.get(), 1, size, file) == size;
    int reason = errno;
    if (!file) close(fd);
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        reason = errno;
    }
    pixels.reset();
    if (!written) {
        // A cut-off image would hold the name as if it were a shot.
        unlink(fileName);
        errorLog.WriteError("Unable to write screenshot file %s", fileName);
        std::fprintf(stderr, "Unable to write screenshot file %s: %s\n", fileName, std::strerror(reason));
        return;
    }
    errorLog.WriteSuccess("Saved Screenshot: %s", fileName);
}
