// The run log: the file Init names ("Error Log.txt" in the working directory unless told
// otherwise), one marked line per entry.
// Error entries ("<!> ") are echoed to standard output, success entries ("<-> ") are not.
// The file is opened and closed for every entry, so each entry is on disk when its call
// returns. An entry is written whole or not at all: a full disk loses that entry and no other.
// A log that cannot be opened loses its entries, but error entries are still echoed, and
// nothing here ever stops the program.
#pragma once

#include <cstdarg>
#include <string>

class LOG_FILE {
public:
    // Creates or empties the named file, which every later entry goes to. False when it cannot
    // be opened, with the reason on standard error.
    bool Init(const char* fileName);

    void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteSuccess(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteBlankLine();

private:
    void WriteEntry(const char* marker, bool echo, const char* format, va_list args);
    void Append(const std::string& text);

    std::string fileName = "Error Log.txt";
};

extern LOG_FILE errorLog;
