/*
 * Encodes RGB pixels as PNG with libpng and decodes them again, and replaces files by way of a
 * temporary one. WritePng opens the temporary with CreateTemporaryFile, encodes into it with
 * WriteRows and hands the outcome to FinishTemporaryFile, so each successful create needs one
 * finish. libpng's error text reaches WritePng through one static buffer, so calls of WritePng
 * must not overlap.
 */
#include "tools/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

char libpngReason[256];

void RecordPngError(png_structp png, png_const_charp message) {
    // Copied, and cut to 255 characters if longer, because the message may not outlive the jump.
    // libpng does not allow this handler to return.
    std::snprintf(libpngReason, sizeof libpngReason, "%s", message);
    png_longjmp(png, 1);
}

// Only plain locals here: libpng reports a failure by jumping back to the setjmp.
bool WriteRows(FILE* file, int width, int height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, RecordPngError, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 at first and 1 when RecordPngError jumps back, so an error in the calls below
    // ends in this cleanup. The file stays open for FinishTemporaryFile.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool CreateTemporaryFile(const std::string& path, TEMPORARY_FILE* temporary, std::string* error) {
    const char suffix[] = ".part";
    std::string name = path + ".XXXXXX" + suffix;
    // Made with O_EXCL, which never follows a link, and readable as the tour's other files.
    const int descriptor = mkostemps(name.data(), sizeof suffix - 1, O_CLOEXEC);
    FILE* file = nullptr;
    // mkostemps creates the file with mode 0600, hence the fchmod.
    if (descriptor >= 0 && (fchmod(descriptor, 0644) != 0 || !(file = fdopen(descriptor, "wb")))) {
        // close and unlink may change errno, which the message below still needs.
        const int reason = errno;
        close(descriptor);
        unlink(name.c_str());
        errno = reason;
    }
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    temporary->file = file;
    temporary->path = path;
    temporary->temporaryPath = name;
    return true;
}

bool FinishTemporaryFile(TEMPORARY_FILE* temporary, bool written, std::string* error, const char* reason) {
    std::string why = reason ? reason : "";
    // A failed write's own reason (a full disk, the file-size limit) before libpng's summary.
    if (std::ferror(temporary->file)) {
        written = false;
        why = std::strerror(errno);
    }
    // fclose flushes what is still buffered, so a full disk may show only here. It comes first in
    // the condition to run even after a failure, whose earlier reason is then kept.
    if (std::fclose(temporary->file) != 0 && written) {
        written = false;
        why = std::strerror(errno);
    }
    temporary->file = nullptr;
    if (written && std::rename(temporary->temporaryPath.c_str(), temporary->path.c_str()) != 0) {
        written = false;
        why = std::strerror(errno);
    }
    if (written) return true;
    std::remove(temporary->temporaryPath.c_str());
    *error = "cannot write " + temporary->path + ": " + why;
    return false;
}

bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error) {
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Row y starts y * width * 3 bytes in: with width 4, row 2 starts at byte 24.
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3);
    TEMPORARY_FILE temporary;
    if (!CreateTemporaryFile(path, &temporary, error)) return false;
    libpngReason[0] = '\0';
    const bool written = WriteRows(temporary.file, width, height, rows.data());
    return FinishTemporaryFile(&temporary, written, error, libpngReason[0] ? libpngReason : "libpng failed");
}

bool ReadPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = "cannot read " + path + ": " + image.message;
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 4 x 2 pixels take 24 bytes.
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}
