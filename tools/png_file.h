// 8-bit RGB PNG files, written whole or not at all, and read back.
#pragma once

#include <string>
#include <vector>

// Writes width x height RGB pixels, top row first, to path: through a temporary file beside it
// that is renamed over path only once every byte is written, and removed on failure. False
// with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error);

// Reads a PNG of any colour type as RGB rows, top row first. False with the reason in *error.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb, std::string* error);
