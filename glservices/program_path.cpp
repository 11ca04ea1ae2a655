/*
 * Keeps one path for the whole process: the kernel's link is asked first, argv[0] is the fallback,
 * and later lookups reuse the note or ask the link again.
 */
#include "glservices/program_path.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::string noted;

std::string ProcSelfExe() {
    char self[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void NoteProgramPath(const char* argv0) {
    noted = ProcSelfExe();
    if (!noted.empty() || !argv0 || !*argv0) return;
    char resolved[PATH_MAX];
    // A name with a slash is relative to the current folder and never searched in PATH; if
    // realpath fails, the note stays empty.
    if (std::strchr(argv0, '/')) {
        if (realpath(argv0, resolved)) noted = resolved;
        return;
    }
    // Found through PATH, as execvp finds it; a folder named relative to where the program was
    // started is not taken.
    const char* search = std::getenv("PATH");
    const std::string folders = search ? search : "";
    for (size_t start = 0; start <= folders.size();) {
        // The last folder has no colon, so npos is clamped: "/bin:/usr/bin" gives ends 4 and 13,
        // then start 14 stops the loop.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + argv0;
        if (access(candidate.c_str(), X_OK) == 0 && realpath(candidate.c_str(), resolved)) {
            noted = resolved;
            return;
        }
    }
}

std::string RunningProgramPath() { return noted.empty() ? ProcSelfExe() : noted; }
