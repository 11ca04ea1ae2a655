// What the model loader's process sends back over its standard output, and the limits it
// runs under. Either a mesh: the tag, the number of positions and of indices, the positions
// (three floats each) and the indices (three per triangle); or a refusal: the tag, the length
// of the reason and its bytes. Numbers are 32-bit, in the machine's own byte order: both ends
// are built from this tree for one machine.
//
// The loader's command line: shadow-model-loader --triangles N --corners N FILE, the most
// triangles it may send and the most corners a face may have; with --limits first, it confines
// itself for FILE and prints what it then runs under, as text, instead of reading FILE.
#pragma once

#include <cstdint>

const uint32_t wireMeshTag = 0x4853454d;     // "MESH"
const uint32_t wireRefusalTag = 0x5355464e;  // "NFUS"

const unsigned int modelTriangleLimit = 2000000;
// Triangulating a face costs the square of its corners: 0.4 s for 10,000 here.
const unsigned int faceCornerLimit = 8192;
const unsigned long long modelFileByteLimit = 1ull << 30;
const unsigned long long loaderAddressSpaceLimit = 2ull << 30;
const unsigned int loaderCpuSecondsLimit = 10;
const unsigned int loaderWallSecondsLimit = 20;
// A loader that uses no processor time this long is stopped or waiting on something: stalled.
const unsigned int loaderStallSecondsLimit = 5;
// The bytes of a mesh of so many triangles, every corner a vertex of its own.
inline unsigned long long WireMeshBytes(unsigned long long triangles) { return 12 + 3 * triangles * (12 + 4); }
