// 8-bit RGB PNG files, written whole or not at all, and read back; and the temporary files the
// tour writes them through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Opens a new file at path for writing: whatever was there is removed first (a link itself,
// not what it points to), and the file is created afresh, never through a link. Null when it
// cannot be, with errno set.
FILE* CreateFreshFile(const std::string& path);

// Writes width x height RGB pixels, top row first, to path: through a temporary file beside it
// that is renamed over path only once every byte is written, and removed on failure. False
// with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error);

// Reads a PNG of any colour type as RGB rows, top row first. False with the reason in *error.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb, std::string* error);
