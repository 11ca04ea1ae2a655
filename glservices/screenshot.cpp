// The screenshot writer: the frame being drawn saved as an uncompressed 32-bit TGA under the
// first free name of screen000.tga to screen999.tga.
#include "platform/app_window.h"

#include "glservices/log_file.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

void APP_WINDOW::WriteScreenshot() {
    // A name that cannot be opened for reading is free; the search starts at 0 every time, so
    // a deleted file's number is used again first.
    char fileName[16];
    for (int number = 0;; ++number) {
        std::snprintf(fileName, sizeof fileName, "screen%03d.tga", number);
        FILE* probe = std::fopen(fileName, "rb");
        if (!probe) break;
        std::fclose(probe);
        if (number == 999) {
            errorLog.WriteError("No space to save screenshot - 0-999 exist");
            return;
        }
    }
    errorLog.WriteSuccess("Saving %s", fileName);

    const size_t size = size_t(width) * size_t(height) * 4;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size]);
    if (!pixels) {
        errorLog.WriteError("Unable to allocate memory for screen data");
        return;
    }
    // Bottom row first, rows back to back at the default pack alignment of 4.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    for (size_t i = 0; i < size; i += 4) std::swap(pixels[i], pixels[i + 2]);  // TGA keeps BGRA

    FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        errorLog.WriteError("Unable to create screenshot file %s", fileName);
        return;
    }
    // Uncompressed true-colour, no ID or colour map, origin at the bottom left.
    const unsigned char header[18] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>((width >> 8) & 0xFF),
        static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>((height >> 8) & 0xFF),
        32, 0};
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                   std::fwrite(pixels.get(), 1, size, file) == size;
    if (std::fclose(file) != 0) written = false;
    pixels.reset();
    if (!written) {
        // A cut-off image would hold the name as if it were a shot.
        std::remove(fileName);
        errorLog.WriteError("Unable to write screenshot file %s", fileName);
        return;
    }
    errorLog.WriteSuccess("Saved Screenshot: %s", fileName);
}
