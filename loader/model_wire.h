// What the model loader's process sends back over its standard output, and the limits it
// runs under. Either a mesh: the tag, the number of positions and of indices, the positions
// (three floats each) and the indices (three per triangle); or a refusal: the tag, the length
// of the reason and its bytes. Numbers are 32-bit, in the machine's own byte order: both ends
// are built from this tree for one machine.
#pragma once

#include <cstdint>

const uint32_t wireMeshTag = 0x4853454d;     // "MESH"
const uint32_t wireRefusalTag = 0x5355464e;  // "NFUS"

const unsigned int modelTriangleLimit = 2000000;
const unsigned long long modelFileByteLimit = 1ull << 30;
const unsigned long long loaderAddressSpaceLimit = 2ull << 30;
const unsigned int loaderCpuSecondsLimit = 10;
const unsigned int loaderWallSecondsLimit = 20;
// A mesh at the triangle limit, every corner a vertex of its own.
const unsigned long long loaderOutputByteLimit = 12 + 3ull * modelTriangleLimit * (12 + 4);
