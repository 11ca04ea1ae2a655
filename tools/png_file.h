// 8-bit RGB PNG files, written whole or not at all, and read back; and the temporary files the
// tour writes every file through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Every file the tour writes goes through a temporary file beside it, path + ".part", which is
// renamed over path only once every byte is written.

// Creates the temporary file of path afresh for writing: whatever had its name is removed first
// (a link itself, not what it points to), and it is never opened through a link. Null with the
// reason in *error.
FILE* CreateTemporaryFile(const std::string& path, std::string* error);

// Closes the temporary file of path and, when written and every write succeeded, renames it to
// path. Otherwise it is removed and nothing is left under either name: false with the reason
// in *error (reason, when given, names why the writing was given up).
bool FinishTemporaryFile(FILE* file, const std::string& path, bool written, std::string* error,
                         const char* reason = nullptr);

// Writes width x height RGB pixels, top row first, to path through its temporary file. False
// with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error);

// Reads a PNG of any colour type as RGB rows, top row first. False with the reason in *error.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb, std::string* error);
