#include "glservices/log_file.h"

#include <cstdarg>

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
    file = std::fopen(logFileName, "a+");
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::fputs("<!> ", file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    va_end(args);
    // The echo formats the message a second time from the same values.
    va_start(args, format);
    std::fputs("<!> ", stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    va_end(args);
    std::fflush(stdout);
    Close();
}

void LOG_FILE::WriteSuccess(const char* format, ...) {
    file = std::fopen(logFileName, "a+");
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::fputs("<-> ", file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    va_end(args);
    Close();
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
