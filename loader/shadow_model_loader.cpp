// The model loader's process: reads one model file with assimp and writes its triangles to
// standard output in the form of model_wire.h. It is started by LoadModelFile, never by hand.
//
// A model file is untrusted input and a model library is a large parser, so it runs here,
// under limits set before the file is touched: address space, processor time, no file written
// (a file size of 0), no core dump. Whatever happens to it, the program that asked sees only a
// pipe that ends, with a mesh, a reason, or nothing and an exit status.
#include "loader/model_wire.h"
#include "shadow/weld_by_position.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool WriteAll(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int Refuse(std::string reason) {
    // One line of printable text, whatever the library's message held.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    if (reason.size() > 200) reason = reason.substr(0, 200) + "...";
    const uint32_t header[2] = {wireRefusalTag, static_cast<uint32_t>(reason.size())};
    WriteAll(header, sizeof header);
    WriteAll(reason.data(), reason.size());
    return 1;
}

void Limit(int resource, rlim_t value, rlim_t hardValue) {
    const rlimit limit = {value, hardValue};
    setrlimit(resource, &limit);
}

// Every triangle of the node and the nodes under it, with the node's transform applied (the
// library's own step for it crashes on some files that read well without it); false
// when the triangles would be more than the limit.
bool CollectTriangles(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, int depth, std::vector<VEC3>& corners) {
    // A node tree deeper than this is a loop or an attack, not a model.
    if (depth > 1000) return true;
    const aiMatrix4x4 transform = parent * node.mTransformation;
    for (unsigned int m = 0; m < node.mNumMeshes; ++m) {
        if (node.mMeshes[m] >= scene.mNumMeshes || !scene.mMeshes[node.mMeshes[m]]) continue;
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Points and lines cast nothing; a face naming a vertex the mesh lacks is dropped.
            if (face.mNumIndices != 3 || face.mIndices[0] >= mesh.mNumVertices || face.mIndices[1] >= mesh.mNumVertices ||
                face.mIndices[2] >= mesh.mNumVertices)
                continue;
            if (corners.size() / 3 >= modelTriangleLimit) return false;
            for (unsigned int k = 0; k < 3; ++k) {
                const aiVector3D p = transform * mesh.mVertices[face.mIndices[k]];
                corners.emplace_back(p.x, p.y, p.z);
            }
        }
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c)
        if (node.mChildren[c] && !CollectTriangles(scene, *node.mChildren[c], transform, depth + 1, corners)) return false;
    return true;
}

int Load(const char* path) {
    Assimp::Importer importer;
    // No validation step: it refuses whole scenes for faults (a light that names no node, a
    // mesh of points) that leave their triangles usable.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (!scene) {
        const std::string error = importer.GetErrorString();
        return Refuse(error.find("bad_alloc") != std::string::npos ? "out of memory" : error.empty() ? "not read" : error);
    }
    if (!scene->mRootNode) return Refuse("no triangles");
    std::vector<VEC3> corners;
    if (!CollectTriangles(*scene, *scene->mRootNode, aiMatrix4x4(), 0, corners))
        return Refuse("more than " + std::to_string(modelTriangleLimit) + " triangles");
    if (corners.empty()) return Refuse("no triangles");
    for (const VEC3& p : corners)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return Refuse("coordinates that are not finite");

    const MODEL_TRIANGLES welded = WeldByPosition(corners);
    const uint32_t header[3] = {wireMeshTag, static_cast<uint32_t>(welded.positions.size()), static_cast<uint32_t>(welded.indices.size())};
    const bool written = WriteAll(header, sizeof header) &&
                         WriteAll(welded.positions.data(), welded.positions.size() * sizeof(VEC3)) &&
                         WriteAll(welded.indices.data(), welded.indices.size() * sizeof(unsigned int));
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Limit(RLIMIT_AS, loaderAddressSpaceLimit, loaderAddressSpaceLimit);
    // SIGXCPU at the soft limit names the cause; the hard limit's SIGKILL would not.
    Limit(RLIMIT_CPU, loaderCpuSecondsLimit, loaderCpuSecondsLimit + 1);
    Limit(RLIMIT_FSIZE, 0, 0);
    Limit(RLIMIT_CORE, 0, 0);
    // Nothing the starting program had open is any business of a parser.
    closefrom(STDERR_FILENO + 1);
    if (argc != 2) return Refuse("the loader takes one file");
    try {
        return Load(argv[1]);
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    } catch (...) {
        return Refuse("the model library failed");
    }
}
