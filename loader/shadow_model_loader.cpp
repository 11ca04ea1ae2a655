// The model loader's process: reads one model file with assimp and writes its triangles to
// standard output in the form of model_wire.h. It is started by LoadModelFile, never by hand.
//
// A model file is untrusted input and a model library is a large parser, so it runs here,
// under limits set before the file is touched: address space, processor time, no file written
// (a file size of 0), no core dump. Whatever happens to it, the program that asked sees only a
// pipe that ends, with a mesh, a reason, or nothing and an exit status.
//
// A model names other files (materials, buffers, parts) by paths of its own choosing, and the
// library opens whatever it is told to. So every file the library opens goes through FOLDER_IO,
// which lets it read the model and regular files inside the model's folder or below it, and
// nothing else: a path that leaves the folder, lexically or through a link, or a device, a
// FIFO or a folder, is refused and named in the reason. Where the kernel offers Landlock, the
// process also gives up, before it parses anything, every right on the file system but reading
// beneath that folder (and the model itself): should the library open a file some other way,
// the kernel refuses it.
#include "loader/landlock.h"
#include "loader/model_wire.h"
#include "shadow/weld_by_position.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The path made absolute from the working folder and with "." and ".." taken out, links left
// as they are.
std::string Lexical(const char* path) {
    std::error_code failed;
    return std::filesystem::absolute(path, failed).lexically_normal().string();
}

// The real path (every link followed) of an existing file, else empty.
std::string Real(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Beneath(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A file opened read-only, for the library.
class FILE_STREAM : public Assimp::IOStream {
public:
    explicit FILE_STREAM(FILE* file) : file(file) {}
    ~FILE_STREAM() override { std::fclose(file); }
    size_t Read(void* buffer, size_t size, size_t count) override { return std::fread(buffer, size, count, file); }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        if (offset > static_cast<size_t>(LONG_MAX)) return aiReturn_FAILURE;
        return std::fseek(file, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const long at = std::ftell(file);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override {
        struct stat status;
        return fstat(fileno(file), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
    }
    void Flush() override {}

private:
    FILE* file;
};

// The files the library may read: the model, and regular files inside its folder or below.
class FOLDER_IO : public Assimp::DefaultIOSystem {
public:
    explicit FOLDER_IO(const char* model)
        : model(model), folder(std::filesystem::path(Lexical(model)).parent_path().string()), realFolder(Real(folder)) {}

    bool Exists(const char* path) const override { return !Readable(path).empty(); }

    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (std::strpbrk(mode, "wa+")) return nullptr;
        const std::string real = Readable(path);
        if (real.empty()) return nullptr;
        const int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (fd >= 0) close(fd);
            return nullptr;
        }
        FILE* file = fdopen(fd, "rb");
        if (!file) {
            close(fd);
            return nullptr;
        }
        return new FILE_STREAM(file);
    }

    // "PATH (why), ...": the files refused, once each, in the order asked for, as many as fit
    // in a line. The library tries names of its own making after the one a model gives.
    std::string Refused() const {
        std::string list;
        size_t listed = 0;
        for (; listed < refused.size() && list.size() + refused[listed].size() < 150; ++listed)
            list += (listed ? ", " : "") + refused[listed];
        if (listed < refused.size()) list += (listed ? " and " : "") + std::to_string(refused.size() - listed) + " more";
        return list;
    }

private:
    // The real path of a file that may be read; empty for one that is not there, and for one
    // that may not be read, after noting why.
    std::string Readable(const char* path) const {
        const std::string lexical = Lexical(path);
        const bool isModel = path == model || lexical == Lexical(model.c_str());
        // The library also tries names of its own making, in the working folder among others:
        // one that is not there is no reason to refuse the model.
        const std::string real = Real(lexical);
        if (real.empty()) return real;
        struct stat status;
        // A folder is no file to read, wherever it is (the library's made-up names include some).
        if (stat(real.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::string();
        if (!isModel && !Beneath(lexical, folder)) return Deny(lexical, "outside the model's folder");
        if (!isModel && !Beneath(real, realFolder)) return Deny(lexical, "a link out of the model's folder");
        if (!S_ISREG(status.st_mode)) return Deny(lexical, "not a regular file");
        return real;
    }

    std::string Deny(const std::string& path, const char* why) const {
        const std::string entry = path + " (" + why + ")";
        bool seen = false;
        for (const std::string& earlier : refused) seen = seen || earlier == entry;
        if (!seen) refused.push_back(entry);
        return std::string();
    }

    const std::string model, folder, realFolder;
    mutable std::vector<std::string> refused;
};

// Where the kernel offers Landlock, takes every right on the file system from this process but
// reading files and folders beneath the model's folder, and reading the model. An empty
// string when it did, or the kernel offers none (*confined false); else what failed.
std::string ConfineToFolder(const char* model, bool* confined) {
    *confined = false;
    const int version = LandlockVersion();
    if (version == 0) return std::string();
    const std::string folder = Real(std::filesystem::path(Lexical(model)).parent_path().string());
    const std::string file = Real(Lexical(model));
    if (folder.empty() || file.empty()) return std::string("the model's folder cannot be found (") + std::strerror(errno) + ")";
    landlock_ruleset_attr ruleset = {};
    ruleset.handled_access_fs = LandlockFileRights(version);
    const int rules = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0) return std::string("no Landlock rule set (") + std::strerror(errno) + ")";
    auto allow = [&](const std::string& path, uint64_t rights) {
        landlock_path_beneath_attr beneath = {};
        beneath.allowed_access = rights;
        beneath.parent_fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        const bool added = beneath.parent_fd >= 0 &&
                           syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
        if (beneath.parent_fd >= 0) close(beneath.parent_fd);
        return added;
    };
    const bool ruled = allow(folder, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR) &&
                       (Beneath(file, folder) || allow(file, LANDLOCK_ACCESS_FS_READ_FILE));
    const bool restricted = ruled && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    const int reason = errno;
    close(rules);
    if (!restricted) return std::string("Landlock refused the rules (") + std::strerror(reason) + ")";
    *confined = true;
    return std::string();
}

// Every triangle of the node and the nodes under it, with the node's transform applied (the
// library's own step for it crashes on some files that read well without it); false
// when the triangles would be more than the limit.
bool CollectTriangles(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, int depth,
                      unsigned long long triangleLimit, std::vector<VEC3>& corners) {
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
            if (corners.size() / 3 >= triangleLimit) return false;
            for (unsigned int k = 0; k < 3; ++k) {
                const aiVector3D p = transform * mesh.mVertices[face.mIndices[k]];
                corners.emplace_back(p.x, p.y, p.z);
            }
        }
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c)
        if (node.mChildren[c] && !CollectTriangles(scene, *node.mChildren[c], transform, depth + 1, triangleLimit, corners))
            return false;
    return true;
}

// The most corners of any face of the scene's meshes.
unsigned int MostCorners(const aiScene& scene) {
    unsigned int most = 0;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m)
        if (const aiMesh* mesh = scene.mMeshes[m])
            for (unsigned int f = 0; f < mesh->mNumFaces && mesh->mFaces; ++f) most = std::max(most, mesh->mFaces[f].mNumIndices);
    return most;
}

int Load(const char* path, unsigned long long triangleLimit, unsigned long long cornerLimit) {
    Assimp::Importer importer;
    FOLDER_IO* io = new FOLDER_IO(path);
    importer.SetIOHandler(io);  // the importer's from now on
    // No validation step: it refuses whole scenes for faults (a light that names no node, a
    // mesh of points) that leave their triangles usable. Faces are triangulated only once their
    // corners are known to be few enough.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!io->Refused().empty()) return Refuse("the model names files that may not be read: " + io->Refused());
    if (scene && MostCorners(*scene) > cornerLimit)
        return Refuse("a face of " + std::to_string(MostCorners(*scene)) + " corners, more than " + std::to_string(cornerLimit));
    if (scene) scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (!scene) {
        const std::string error = importer.GetErrorString();
        return Refuse(error.find("bad_alloc") != std::string::npos ? "out of memory" : error.empty() ? "not read" : error);
    }
    if (!scene->mRootNode) return Refuse("no triangles");
    std::vector<VEC3> corners;
    if (!CollectTriangles(*scene, *scene->mRootNode, aiMatrix4x4(), 0, triangleLimit, corners))
        return Refuse("more than " + std::to_string(triangleLimit) + " triangles");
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

// What the process runs under once confined for the model, for --limits.
int ShowLimits(const char* model, bool confined, const std::string& failed) {
    const struct {
        const char* name;
        int resource;
    } limits[] = {{"address space", RLIMIT_AS}, {"processor seconds", RLIMIT_CPU}, {"file size", RLIMIT_FSIZE},
                  {"core size", RLIMIT_CORE}};
    for (const auto& l : limits) {
        rlimit limit;
        if (getrlimit(l.resource, &limit) != 0) return 1;
        std::printf("%s: %llu %llu\n", l.name, static_cast<unsigned long long>(limit.rlim_cur),
                    static_cast<unsigned long long>(limit.rlim_max));
    }
    // The kernel's wall: the folder above the model's cannot be listed.
    const std::string above = std::filesystem::path(Lexical(model)).parent_path().parent_path().string();
    const int fd = open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string opened = fd >= 0 ? "opened" : std::string("refused: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    if (confined)
        std::printf("landlock: the folder above %s\n", opened.c_str());
    else
        std::printf("landlock: %s\n", failed.empty() ? "not offered" : failed.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool ReadCount(const char* text, unsigned long long* count) {
    char* end = nullptr;
    errno = 0;
    *count = std::strtoull(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && *end == '\0' && errno == 0;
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
    const bool showLimits = argc > 1 && std::strcmp(argv[1], "--limits") == 0;
    const int first = showLimits ? 2 : 1;
    unsigned long long triangles = 0, corners = 0;
    if (argc != first + 5 || std::strcmp(argv[first], "--triangles") != 0 || !ReadCount(argv[first + 1], &triangles) ||
        std::strcmp(argv[first + 2], "--corners") != 0 || !ReadCount(argv[first + 3], &corners))
        return Refuse("the loader takes --triangles N --corners N FILE");
    const char* model = argv[first + 4];
    try {
        bool confined = false;
        const std::string failed = ConfineToFolder(model, &confined);
        if (showLimits) return ShowLimits(model, confined, failed);
        // Where the kernel offers the wall, a model is read only behind it.
        if (!failed.empty()) return Refuse("the loader cannot confine itself to the model's folder: " + failed);
        return Load(model, triangles, corners);
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    } catch (...) {
        return Refuse("the model library failed");
    }
}
