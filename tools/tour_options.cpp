/*
 * Turns the tour's argument list into a TOUR_OPTIONS, and converts techniques and debug views to
 * and from the names used on the command line. ParseTourOptions walks the arguments once, splits
 * each into name and value, checks the value with the small parsers above it and stores it in a
 * local copy. Rules that involve two options are tested after the walk, and the caller's options
 * are written only when everything has passed. Technique names are built in one place,
 * TechniqueName, and parsing searches the list of combinations for a match.
 */
#include "tools/tour_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Accepts text only when strtod consumes it to the end, so "5x" fails with end left on the x. The
// isfinite test refuses "inf" and "nan", which strtod itself accepts. On failure *value is left
// alone.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // otherwise reject a good number. "1e999" is refused through this.
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// The digits-only test comes first because ParseNumber would also take signs, fractions and
// exponents: "1e3" is a number there but not a whole one here. A value outside low to high has
// already been stored in *value when this returns false, so callers must not use it then.
bool ParseWhole(const std::string& text, double low, double high, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return ParseNumber(text, value) && *value >= low && *value <= high;
}

// Splits at commas and keeps the order given. In "cpu-zpass-one,vp-zfail-two" the comma is at 13,
// so the next name starts at 14. A doubled or trailing comma yields an empty name, which is
// refused as unknown. The list is cleared first, and on failure it holds the names accepted so
// far.
bool ParseTechniqueList(const std::string& list, std::vector<TECHNIQUE>* techniques, std::string* error) {
    techniques->clear();
    std::vector<std::string> seen;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        TECHNIQUE technique;
        if (!ParseTechniqueName(name, &technique)) {
            *error = "unknown technique '" + name + "' (names are like cpu-zfail-one: cpu or vp, zpass or zfail, one or two)";
            return false;
        }
        for (const std::string& earlier : seen)
            if (earlier == name) {
                *error = "technique '" + name + "' is named twice";
                return false;
            }
        seen.push_back(name);
        techniques->push_back(technique);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

// The last loop varies fastest, so a combination's index is 8 for modulative, plus 4 for the
// vertex program, plus 2 for zFail, plus 1 for two-sided: vp-zfail-one is at 6 and
// vp-zfail-one-mod at 14.
std::vector<TECHNIQUE> AllTechniques() {
    std::vector<TECHNIQUE> all;
    for (bool modulative : {false, true})
        for (bool vertexProgram : {false, true})
            for (bool zFail : {false, true})
                for (bool twoSided : {false, true}) all.push_back(TECHNIQUE{vertexProgram, zFail, twoSided, modulative});
    return all;
}

// Each switch adds its own distinct part, so no two combinations share a name. ParseTechniqueName
// depends on that to find the technique again.
std::string TechniqueName(const TECHNIQUE& t) {
    return std::string(t.vertexProgram ? "vp" : "cpu") + (t.zFail ? "-zfail" : "-zpass") + (t.twoSided ? "-two" : "-one") +
           (t.modulative ? "-mod" : "");
}

// Compares against the generated names, so a change to TechniqueName carries over to parsing. The
// match is exact, including case and the order of the parts, and *technique is untouched when
// nothing matches.
bool ParseTechniqueName(const std::string& name, TECHNIQUE* technique) {
    for (const TECHNIQUE& t : AllTechniques())
        if (TechniqueName(t) == name) {
            *technique = t;
            return true;
        }
    return false;
}

const char* DebugViewName(DEBUG_VIEW view) {
    switch (view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES: return "volumes";
    case DEBUG_VIEW_SILHOUETTES: return "silhouettes";
    case DEBUG_VIEW_COUNTS: return "counts";
    }
    return "off";
}

// When an option is repeated the last one wins. --help does not end the walk, so a bad argument
// beside it is still reported as an error.
bool ParseTourOptions(const std::vector<std::string>& args, TOUR_OPTIONS* options, std::string* error) {
    TOUR_OPTIONS parsed;
    bool framesGiven = false, minAgreementGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        size_t equals = name.find('=');
        // Splits at the first equals sign only, so "--out=a=b" gives the folder "a=b". Names with
        // a single dash are not split: "-h=1" stays whole and is refused as unknown.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // A new option needs its name in one of these two lists as well as a branch below; without
        // the list entry it is rejected before the branch is reached.
        const bool flag = name == "--bench" || name == "--verify" || name == "--window" || name == "--help" ||
                          name == "-h" || name == "--unsafe-zpass";
        const bool valued = name == "--time" || name == "--light-y" || name == "--yaw" || name == "--pitch" ||
                            name == "--distance" || name == "--techniques" || name == "--out" || name == "--frames" ||
                            name == "--min-agreement" || name == "--view" || name == "--segments";
        if (!flag && !valued) {
            *error = name.rfind("-", 0) == 0 ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'";
            return false;
        }
        if (flag) {
            if (hasValue) {
                *error = name + " takes no value";
                return false;
            }
            if (name == "--bench") parsed.bench = true;
            if (name == "--verify") parsed.verify = true;
            if (name == "--window") parsed.window = true;
            if (name == "--help" || name == "-h") parsed.help = true;
            if (name == "--unsafe-zpass") parsed.unsafeZPass = true;
            continue;
        }
        // The following argument is taken as it stands, even if it begins with a dash. That lets
        // "--yaw -30" work, and it also means "--out --bench" names a folder and does not turn the
        // benchmark on.
        if (!hasValue) {
            if (i + 1 == args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        double number = 0;
        if (name == "--time") {
            // The upper bound is the largest uint32_t, which a double holds exactly, so the cast
            // below cannot overflow.
            if (!ParseWhole(value, 0, 4294967295.0, &number)) {
                *error = "--time takes whole milliseconds, not '" + value + "'";
                return false;
            }
            parsed.timeMs = static_cast<uint32_t>(number);
        } else if (name == "--light-y") {
            // The demo's keys keep the light within this height.
            if (!ParseNumber(value, &number) || number < -4.5 || number > 4.5) {
                *error = "--light-y takes a height from -4.5 to 4.5, not '" + value + "'";
                return false;
            }
            parsed.lightY = static_cast<float>(number);
        } else if (name == "--yaw" || name == "--pitch") {
            if (!ParseNumber(value, &number)) {
                *error = name + " takes degrees, not '" + value + "'";
                return false;
            }
            (name == "--yaw" ? parsed.yaw : parsed.pitch) = number;
        } else if (name == "--distance") {
            // The camera's zoom limits.
            if (!ParseNumber(value, &number) || number < 3 || number > 25) {
                *error = "--distance takes a distance from 3 to 25, not '" + value + "'";
                return false;
            }
            parsed.distance = static_cast<float>(number);
        } else if (name == "--techniques") {
            // The list parser writes its own message to *error, so it is passed on unchanged.
            if (!ParseTechniqueList(value, &parsed.techniques, error)) return false;
        } else if (name == "--out") {
            if (value.empty()) {
                *error = "--out needs a folder";
                return false;
            }
            parsed.outDir = value;
        } else if (name == "--view") {
            // DEBUG_VIEW_OFF doubles as the mark for no match. The loop does not offer it, so
            // "off" is refused like any unknown name.
            parsed.view = DEBUG_VIEW_OFF;
            for (DEBUG_VIEW view : {DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS})
                if (value == DebugViewName(view)) parsed.view = view;
            if (parsed.view == DEBUG_VIEW_OFF) {
                *error = "--view takes volumes, silhouettes or counts, not '" + value + "'";
                return false;
            }
        } else if (name == "--frames") {
            if (!ParseWhole(value, 1, 100000, &number)) {
                *error = "--frames takes a count from 1 to 100000, not '" + value + "'";
                return false;
            }
            parsed.frames = static_cast<int>(number);
            // Recorded separately because the value cannot show it: --frames 100 looks the same as
            // the default.
            framesGiven = true;
        } else if (name == "--segments") {
            if (!ParseWhole(value, 3, 128, &number)) {
                *error = "--segments takes a count from 3 to 128, not '" + value + "'";
                return false;
            }
            parsed.segments = static_cast<int>(number);
        } else if (name == "--min-agreement") {
            if (!ParseNumber(value, &number) || number < 0 || number > 1) {
                *error = "--min-agreement takes a fraction from 0 to 1, not '" + value + "'";
                return false;
            }
            parsed.minAgreement = number;
            minAgreementGiven = true;
        }
    }
    // Tested after the walk so that the order does not matter: "--frames 50 --bench" is as good as
    // the reverse. With --help these pairings are waived.
    if (framesGiven && !parsed.bench && !parsed.help) {
        *error = "--frames counts benchmark frames: it needs --bench";
        return false;
    }
    if (minAgreementGiven && !parsed.verify && !parsed.help) {
        *error = "--min-agreement is the bar for --verify: it needs --verify";
        return false;
    }
    *options = parsed;
    return true;
}

// The defaults and ranges in this text are typed by hand. A change to TOUR_OPTIONS or to a limit
// in ParseTourOptions has to be repeated here.
const char* TourUsage() {
    return "Usage: shadow-tour [options]\n"
           "Draws the shadow-volume demo's frame offscreen with each shadow technique and saves\n"
           "the pictures; with --bench, measures what each technique costs.\n"
           "\n"
           "  --time MS          animation time in milliseconds (default 3000)\n"
           "  --light-y Y        the light's height, -4.5 to 4.5 (default 0)\n"
           "  --yaw DEG          camera yaw about the room's centre (default 0)\n"
           "  --pitch DEG        camera pitch (default 0)\n"
           "  --distance D       camera distance, 3 to 25 (default 12)\n"
           "  --techniques LIST  comma-separated names such as cpu-zfail-one: extrusion cpu or vp,\n"
           "                     method zpass or zfail, stencil one- or two-sided, and -mod for\n"
           "                     modulative lighting (default: every combination the driver offers)\n"
           "  --out DIR          where the pictures go (default ./tour)\n"
           "  --view VIEW        also draw each technique with a debug view: volumes, silhouettes\n"
           "                     or counts; writes DIR/<technique>-<view>.png\n"
           "  --unsafe-zpass     zPass for every object, even where it fails (the demo's Z key)\n"
           "  --segments N       the tori with N segments around the tube and the ring, 3 to 128\n"
           "                     (default 24, the demo's): how the cost grows with the work\n"
           "  --bench            measure frame and pass times; writes bench.csv and bench.png\n"
           "  --frames N         measured frames per technique with --bench (default 100)\n"
           "  --verify           compare each frame's shadows with a ray-cast reference; writes\n"
           "                     DIR/verify.csv and DIR/<technique>-verify.png with the\n"
           "                     disagreeing pixels marked\n"
           "  --min-agreement F  with --verify, the least agreement that passes (default 0.999)\n"
           "  --window           draw in a window on the display instead of offscreen\n"
           "  --help             show this text\n"
           "\n"
           "Writes DIR/<technique>.png (640x480, with the demo's overlay) and DIR/contact-sheet.png.\n"
           "Exit status: 0 done, 1 a frame or a file could not be made, 2 bad options,\n"
           "3 --verify found a technique below the agreement or lit pixels in a wall's shadow.\n";
}
