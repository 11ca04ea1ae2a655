// 8-bit RGB PNG files, written whole or not at all, and read back; and the temporary files the
// tour writes every file through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Every file the tour writes goes through a temporary file beside it, made afresh under a
// unique name (path + ".XXXXXX.part"), which is renamed over path only once every byte is
// written: tours writing into one folder at once never take each other's files, and whatever
// had the final name (a link included, never what it points to) is replaced whole.
struct TEMPORARY_FILE {
    FILE* file = nullptr;
    std::string path;           // the name it gets once written
    std::string temporaryPath;  // the name it has until then
};

// Creates the temporary file of path for writing, exclusively and never through a link.
// False with the reason in *error.
bool CreateTemporaryFile(const std::string& path, TEMPORARY_FILE* temporary, std::string* error);

// Closes the temporary file and, when written and every write succeeded, renames it to its
// path. Otherwise it is removed and nothing is left under either name: false with the reason
// in *error (reason, when given, names why the writing was given up).
bool FinishTemporaryFile(TEMPORARY_FILE* temporary, bool written, std::string* error, const char* reason = nullptr);

// Writes width x height RGB pixels, top row first, to path through its temporary file. False
// with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error);

// Reads a PNG of any colour type as RGB rows, top row first. False with the reason in *error.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb, std::string* error);
