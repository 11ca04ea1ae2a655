// The shadow tour: the demo's own start-up, scene update and frame, run offscreen (or in a
// window) at an animation time the tour sets, so that every frame can be reproduced. It saves
// a picture per shadow technique and a contact sheet of them all; with --bench it measures
// what each technique costs against the same frame drawn without shadows; with --verify it
// compares each technique's shadows with a ray-cast reference (tools/shadow_reference.h).
#include "app/command_line.h"
#include "app/demo.h"
#include "app/globals.h"
#include "glservices/program_path.h"
#include "tools/png_file.h"
#include "tools/shadow_reference.h"
#include "platform/headless.h"
#include "tools/tour_bench.h"
#include "tools/tour_capture.h"
#include "tools/tour_verify.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The run log, copied from the scratch folder into the output folder like every other file.
bool KeepRunLog(const fs::path& scratch, const fs::path& out, std::string* error) {
    std::ifstream log(scratch / "Error Log.txt", std::ios::binary);
    if (!log) {
        *error = "cannot read " + (scratch / "Error Log.txt").string();
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    TEMPORARY_FILE copy;
    if (!CreateTemporaryFile((out / "Error Log.txt").string(), &copy, error)) return false;
    const bool written = !log.bad() && std::fwrite(text.data(), 1, text.size(), copy.file) == text.size();
    return FinishTemporaryFile(&copy, written, error, log.bad() ? "the scratch folder's copy cannot be read" : nullptr);
}

// Every picture, table and file of the tour, with the demo started. False, with the reason,
// when one cannot be made; *verifyPassed false when a technique failed its verification.
bool DrawTour(const COMMAND_LINE& options, const std::vector<TECHNIQUE>& techniques, const fs::path& out,
              bool* verifyPassed, std::string* error) {
    std::vector<BENCH_ROW> rows;
    BENCH_TOTALS totals;
    std::vector<std::vector<unsigned char>> pictures;
    SHADOW_REFERENCE reference;
    std::vector<VERIFY_ROW> verified;
    double castMs = 0;
    bool ok = true;
    if (options.bench && !RunBenchmark(options, techniques, &rows, &totals, error)) ok = false;
    for (size_t i = 0; i < techniques.size() && ok; ++i) {
        const float framesPerSecond = options.bench ? static_cast<float>(1000 / rows[i].frameMedian) : 0;
        pictures.emplace_back();
        const std::string path = (out / (TechniqueName(techniques[i]) + ".png")).string();
        ok = DrawPicture(options, techniques[i], DEBUG_VIEW_OFF, FramePasses, framesPerSecond, &pictures.back(), error) &&
             WritePng(path, windowWidth, windowHeight, pictures.back().data(), error);
        if (ok && options.verify) {
            // Every technique draws the same scene: one reference serves them all.
            if (verified.empty()) {
                auto start = std::chrono::steady_clock::now();
                reference.Cast(ReferenceSceneOf(scene));
                castMs = MillisecondsSince(start);
            }
            verified.emplace_back();
            ok = VerifyTechnique(options, techniques[i], framesPerSecond, reference, pictures.back(), out.string(),
                                 &verified.back(), error);
        }
        if (ok && options.view != DEBUG_VIEW_OFF) {
            std::vector<unsigned char> viewPicture;
            const std::string viewPath =
                (out / (TechniqueName(techniques[i]) + "-" + DebugViewName(options.view) + ".png")).string();
            ok = DrawPicture(options, techniques[i], options.view, FramePasses, framesPerSecond, &viewPicture, error) &&
                 WritePng(viewPath, windowWidth, windowHeight, viewPicture.data(), error);
        }
    }
    if (ok) ok = WriteContactSheet((out / "contact-sheet.png").string(), pictures, error);
    if (ok && options.bench) ok = ReportBenchmark(out.string(), rows, totals, error);
    if (ok && options.verify) {
        ok = ReportVerification(options, verified, castMs, out.string(), error);
        for (const VERIFY_ROW& r : verified) *verifyPassed = *verifyPassed && Passes(options, r.counts);
    }
    return ok;
}

// The tour's work; *files counts the files it wrote into out.
int RunTour(const COMMAND_LINE& options, const fs::path& out, size_t* files) {
    if (!options.window) PlatformSelectHeadless();
    std::vector<TECHNIQUE> techniques;
    START_UP started = StartUp(PROGRAM_TOUR, options, &techniques);
    if (started == START_UP_DEMO_FAILED || started == START_UP_GL_FAILED)
        std::fprintf(stderr, "shadow-tour: the demo's %sstart-up failed (the run log is in %s)\n",
                     started == START_UP_GL_FAILED ? "OpenGL " : "", out.c_str());
    if (started == START_UP_DONE && options.bench && !PASS_TIMER::QueriesAvailable()) {
        std::fprintf(stderr, "shadow-tour: the driver has no GL timer queries (GL_ARB_timer_query) to time the passes\n");
        started = START_UP_REFUSED;
    }
    if (started != START_UP_DONE) {
        if (started != START_UP_DEMO_FAILED) ShutDown();
        return 1;
    }

    std::string error;
    bool verifyPassed = true, ok = false;
    // The frames, the reference and the pictures are the tour's memory and threads: a limit
    // on either ends the tour with the reason, and with the demo shut down as usual.
    try {
        ok = DrawTour(options, techniques, out, &verifyPassed, &error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    ShutDown();
    errorLog.WriteSuccess("Exiting...");
    if (!ok) {
        std::fprintf(stderr, "shadow-tour: %s\n", error.c_str());
        return 1;
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    PrintStartUpTime();
    std::printf("peak memory: %.1f MB (maximum resident set)\n", static_cast<double>(usage.ru_maxrss) / 1024);
    // A picture per technique, a verified and a view picture each where asked, the contact
    // sheet, the benchmark's table and chart, the verification's table.
    *files = techniques.size() * (1 + (options.verify ? 1 : 0) + (options.view != DEBUG_VIEW_OFF ? 1 : 0)) + 1 +
             (options.bench ? 2 : 0) + (options.verify ? 1 : 0);
    return verifyPassed ? 0 : 3;
}

// The output folder, made where it is missing; false, with the reason on standard error, where
// it cannot be.
bool MakeOutputFolder(const std::string& named, fs::path* out) {
    std::error_code failed;
    *out = fs::absolute(named, failed);
    if (!failed) fs::create_directories(*out, failed);
    std::error_code unused;  // a path that cannot be looked at is no folder and no link
    if (!failed && fs::is_directory(*out, unused)) return true;
    const bool dangling = fs::is_symlink(fs::symlink_status(*out, unused)) && !fs::exists(fs::status(*out, unused));
    std::fprintf(stderr, "shadow-tour: --out: cannot make the folder %s: %s\n", named.c_str(),
                 dangling ? "it is a link to nothing" : failed ? failed.message().c_str() : "a file is in the way");
    return false;
}

// The demo writes its run log to its working directory: a scratch folder, whose log is kept in
// the output folder at the end. Its vertex programs are found beside the tour. The folder's
// name is absolute, as the tour leaves it by name once it has worked in it.
bool MakeScratchFolder(fs::path* scratch) {
    std::error_code failed;
    const char* temporary = std::getenv("TMPDIR");
    const fs::path base = fs::absolute(temporary && *temporary ? temporary : "/tmp", failed);
    std::string pattern = (base / "shadow-tour-XXXXXX").string();
    if (failed || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "shadow-tour: cannot make a scratch folder in %s: %s\n", base.c_str(),
                     failed ? failed.message().c_str() : std::strerror(errno));
        return false;
    }
    *scratch = pattern;
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    // As the demo: the run log's echo to a pipe nobody reads, or a file at its size limit, must
    // fail and be reported, not end the tour half done.
    PlatformPrepareProcess();
    NoteProgramPath(argv[0]);
    WatchTerminationSignals();
    COMMAND_LINE options;
    std::string error;
    if (!ParseCommandLine(PROGRAM_TOUR, std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "shadow-tour: %s (see --help)\n", error.c_str());
        return 2;
    }
    const int answered = AnswerHelpOrVersion(PROGRAM_TOUR, options);
    if (answered >= 0) return answered;
    fs::path out, scratch;
    if (!MakeOutputFolder(options.outDir, &out)) return 2;
    if (!MakeScratchFolder(&scratch)) return 1;
    std::error_code failed;
    // The model is named from where the tour was started, not from the scratch folder.
    if (!options.meshFile.empty()) options.meshFile = fs::absolute(options.meshFile, failed).string();
    int status = 1;
    if (chdir(scratch.c_str()) != 0) {
        std::fprintf(stderr, "shadow-tour: cannot enter %s: %s\n", scratch.c_str(), std::strerror(errno));
    } else {
        errorLog.Init("Error Log.txt");
        size_t files = 0;
        try {
            status = RunTour(options, out, &files);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "shadow-tour: out of memory\n");
        }
        if (KeepRunLog(scratch, out, &error)) {
            ++files;
        } else {
            std::fprintf(stderr, "shadow-tour: the run log is lost: %s\n", error.c_str());
            status = 1;
        }
        if (status == 0 || status == 3) std::printf("%zu files are in %s\n", files, out.c_str());
    }
    fs::remove_all(scratch, failed);
    if (failed) std::fprintf(stderr, "shadow-tour: could not remove the scratch folder %s\n", scratch.c_str());

    // What was printed is part of the result: a table lost on the way is a failed run.
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "shadow-tour: cannot write to standard output%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(errno));
        if (status == 0) status = 1;
    }
    return status;
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "shadow-tour: out of memory\n");
    return 1;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "shadow-tour: %s\n", failure.what());
    return 1;
}
