// 8-bit RGB PNG files, written whole or not at all.
#pragma once

#include <string>

// Writes width x height RGB pixels, top row first, to path: through a temporary file beside it
// that is renamed over path only once every byte is written, and removed on failure. False
// with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb, std::string* error);
