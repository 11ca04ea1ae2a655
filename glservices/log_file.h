// The run log: "Error Log.txt" in the working directory, one marked line per entry.
// Error entries ("<!> ") are echoed to standard output, success entries ("<-> ") are not.
// The file is opened and closed for every entry, so each entry is on disk when its call
// returns; a log that cannot be opened loses the entry silently and the program goes on.
#pragma once

#include <cstdarg>
#include <cstdio>

class LOG_FILE {
public:
    ~LOG_FILE() { Close(); }

    // Creates or empties the named file. False when it cannot be opened.
    bool Init(const char* fileName);

    void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteSuccess(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteBlankLine();
    void Close();

    FILE* file = nullptr;  // open only inside a call

private:
    void WriteEntry(const char* marker, bool echo, const char* format, va_list args);
};

extern LOG_FILE errorLog;
