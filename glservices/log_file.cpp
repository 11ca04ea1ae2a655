#include "glservices/log_file.h"

namespace {
const char* const logFileName = "Error Log.txt";
}

bool LOG_FILE::Init(const char* fileName) {
    file = std::fopen(fileName, "wb");
    if (!file) return false;
    Close();
    return true;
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

void LOG_FILE::WriteBlankLine() {
    file = std::fopen(logFileName, "a+");
    if (!file) return;
    std::fputc('\n', file);
    Close();
}

void LOG_FILE::Close() {
    if (!file) return;
    std::fclose(file);
    file = nullptr;
}

// Opened and closed for every entry, so that each is on disk when the call returns. A log that
// cannot be opened loses the entry, echo included.
void LOG_FILE::WriteEntry(const char* marker, bool echo, const char* format, va_list args) {
    file = std::fopen(logFileName, "a+");
    if (!file) return;
    va_list again;
    va_copy(again, args);
    std::fputs(marker, file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    if (echo) {
        std::fputs(marker, stdout);
        std::vfprintf(stdout, format, again);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    va_end(again);
    Close();
}
