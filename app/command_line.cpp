/*
 * Turns the arguments of the demo or the tour into a COMMAND_LINE, and writes the help and version
 * text. ParseCommandLine looks each argument up in one table of options and calls that row's
 * reader, and WriteUsage prints the same rows, so a new option needs one row and a field to store
 * it in. The readers fill a local COMMAND_LINE, rules that join two options are checked once the
 * arguments are all read, and the caller's copy is written only when everything passed. Technique
 * names are parsed by writing out the possible names and comparing, so writer and parser cannot
 * disagree on a spelling.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts a text only when strtod uses the whole of it and the result is finite; *value is left
// alone on failure.
bool ParseNumber(const std::string& text, double* value) {
    // strtod would read an empty text as 0 and stop at its terminating zero, which the test below
    // takes for success.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an earlier call's error would
    // make a good number fail.
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    // Each test catches a different text: "1e999" overflows and sets errno, "12px" stops at the p,
    // and "inf" or "nan" parse without an error but are not finite.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// A whole number from low to high, both included. Only digits pass, so "-1", "5.0", "1e3" and " 7"
// are refused before strtod could accept them. *value may hold an out-of-range number when this
// returns false, so callers copy it only after success.
bool ParseWhole(const std::string& text, double low, double high, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return ParseNumber(text, value) && *value >= low && *value <= high;
}

// Splits the list at its commas and keeps the order given. On failure *techniques holds the names
// read before the bad one; ParseCommandLine then drops the whole result.
bool ParseTechniqueList(PROGRAM program, const std::string& list, std::vector<TECHNIQUE>* techniques,
                        std::string* error) {
    // A second --techniques thus replaces the first instead of adding to it.
    techniques->clear();
    std::vector<std::string> seen;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        // In "cpu-zpass-one,vp-zfail-two" the comma is at 13: the first name is the 13 characters
        // from 0, and the next search starts at 14. With no further comma, npos takes the rest.
        // After a trailing comma start equals the list's size, where substr still gives an empty
        // name, refused as unknown below.
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        TECHNIQUE technique;
        if (!ParseTechniqueName(name, &technique)) {
            *error = "--techniques: unknown technique '" + name +
                     "' (names are like cpu-zfail-one: cpu, vp, gs or hybrid, zpass or zfail, one or two, then"
                     " -mod for modulative lighting" +
                     (program == PROGRAM_TOUR ? "; with --mesh a cpu or hybrid name may end in -classic or -robust)"
                                              : ")");
            return false;
        }
        // Comparing the texts is enough, since a technique has just one accepted spelling.
        for (const std::string& earlier : seen)
            if (earlier == name) {
                *error = "--techniques: technique '" + name + "' is named twice";
                return false;
            }
        seen.push_back(name);
        techniques->push_back(technique);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Degrees of the camera: any finite angle, reduced to its turn, since the camera's float
// matrices lose a large angle's turn altogether (from about 1e7 degrees, every frame is one).
bool ReadAngle(const char* name, const std::string& value, double* angle, std::string* error) {
    // fmod keeps the number's sign: 725 becomes 5 and -370 becomes -10.
    double number = 0;
    if (!ParseNumber(value, &number)) {
        *error = std::string(name) + " takes degrees, not '" + value + "'";
        return false;
    }
    *angle = std::fmod(number, 360.0);
    return true;
}

// "X,Y,Z" or "X,Y,Z,R,G,B": a light inside the room, in the colour given or else the table's.
bool ReadLight(const std::string& value, COMMAND_LINE* line, std::string* error) {
    SCENE_PLACEMENT& placement = line->placement;
    // Light 1 cannot be given here, which leaves maxSceneLights - 1 places. The check also keeps
    // the index into sceneLights below in range, so it must come before the table is read.
    if (placement.lightsGiven == maxSceneLights - 1) {
        *error = "--light: lights 2 to " + std::to_string(maxSceneLights) + " are all given already";
        return false;
    }
    double numbers[6];
    int count = 0;
    bool read = true;
    // Leaves in one of two ways: at the last number, by the break, which skips ++count, or after a
    // bad number, when read is false. The count < 6 test comes first in the && so that a seventh
    // number is refused without writing past numbers[5].
    for (size_t start = 0; read; ++count) {
        const size_t comma = value.find(',', start);
        read = count < 6 && ParseNumber(value.substr(start, comma == std::string::npos ? comma : comma - start),
                                        &numbers[count]);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Counts the last number, which the break left out: "1,2,3" leaves the loop with count 2 and
    // becomes 3 here.
    if (read) ++count;
    // From here a false flag stops the later loops, so elements of numbers that were not filled
    // are not read.
    bool inside = read && (count == 3 || count == 6);
    for (int i = 0; inside && i < 3; ++i) inside = std::fabs(numbers[i]) <= lightRoomBound;
    // Starts from inside, so this one flag ends up covering the syntax, the position and the
    // colour. With three numbers the colour loop has nothing to check.
    bool colour = inside;
    for (int i = 3; colour && i < count; ++i) colour = numbers[i] >= 0 && numbers[i] <= 1;
    if (!colour) {
        char bound[16];
        // %g writes the bound without the trailing zeros std::to_string would add.
        std::snprintf(bound, sizeof bound, "%g", static_cast<double>(lightRoomBound));
        *error = std::string("--light takes X,Y,Z inside the room (each from -") + bound + " to " + bound +
                 ") and a colour R,G,B from 0 to 1 if any, not '" + value + "'";
        return false;
    }
    // The table's row supplies the colour when none is given. Index 0 is light 1, so the first
    // --light, with lightsGiven still 0, starts from row 1, which is light 2.
    SCENE_LIGHT light = sceneLights[placement.lightsGiven + 1];
    light.position = VEC3(static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2]));
    if (count == 6)
        light.color = COLOR4(static_cast<float>(numbers[3]), static_cast<float>(numbers[4]), static_cast<float>(numbers[5]), 1);
    // The count goes up only here, after every check, so a refused value takes no place.
    placement.givenLights[placement.lightsGiven++] = light;
    return true;
}

// Reads one option's value into *line, or returns false with the reason in *error. It is a plain
// function pointer, so the lambdas in the table cannot capture anything; what they need comes in
// as arguments.
typedef bool (*READ_OPTION)(PROGRAM program, const std::string& value, COMMAND_LINE* line, std::string* error);

// One row of the table. A null value field both tells ParseCommandLine to take no value and leaves
// the value out of --help.
struct OPTION {
    const char* name;
    const char* value;     // what the value is called in --help; null for a switch
    unsigned programs;     // PROGRAM_DEMO, PROGRAM_TOUR or both
    const char* help;      // --help's text; a line break starts an indented line
    const char* tourHelp;  // the tour's text where it differs, else null
    READ_OPTION read;      // a switch is read with an empty value
};

// The PROGRAM values 1 and 2 are separate bits, so a row's mask can be tested with & for either
// program.
const unsigned both = PROGRAM_DEMO | PROGRAM_TOUR;

bool ReadTechniques(PROGRAM program, const std::string& value, COMMAND_LINE* line, std::string* error) {
    // A list that parsed holds at least one technique, which is what lets the demo's check below
    // read techniques[0].
    if (!ParseTechniqueList(program, value, &line->techniques, error)) return false;
    if (program == PROGRAM_DEMO && line->techniques.size() > 1) {
        *error = "--techniques: the demo draws one technique at a time, not '" + value + "'";
        return false;
    }
    // The demo draws the classic volume on a closed model, and R switches it on another.
    if (program == PROGRAM_DEMO && line->techniques[0].volume != MODEL_VOLUME_CHOSEN) {
        *error = "--techniques: the demo chooses a model's volume itself (R), not '" + value + "'";
        return false;
    }
    return true;
}

// The order of the rows is the order of --help. A name may have two rows when their programs
// differ, as --techniques does. A switch's reader returns its own assignment: the value, true,
// also reports success.
const OPTION options[] = {
    {"--time", "MS", both, "animation time in milliseconds to start at (default 0)",
     "animation time in milliseconds (default 3000)",
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         // The upper limit is the largest uint32_t, so the cast below cannot overflow.
         if (!ParseWhole(value, 0, 4294967295.0, &number)) {
             *error = "--time takes whole milliseconds, not '" + value + "'";
             return false;
         }
         line->placement.timeMs = static_cast<uint32_t>(number);
         return true;
     }},
    {"--light-y", "Y", both, "light 1's height, -4.5 to 4.5 (default 0)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         // The demo's keys keep the light within this height.
         double number = 0;
         // Both ends are allowed. NaN needs no test of its own, as ParseNumber has refused it. The
         // 4.5 in the help and the message is plain text and has to be changed along with
         // lightRailTop.
         if (!ParseNumber(value, &number) || number < -lightRailTop || number > lightRailTop) {
             *error = "--light-y takes a height from -4.5 to 4.5, not '" + value + "'";
             return false;
         }
         line->placement.lightY = static_cast<float>(number);
         return true;
     }},
    {"--lights", "N", both,
     "the first N of the eight lights, 1 to 8 (default 1, or light 1 and\n"
     "those --light gives; the L key adds one)",
     nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         // The lower limit of 1 keeps 0 free to mean that --lights was not given. Whether the
         // count covers the lights of --light is checked by ParseCommandLine, since the two
         // options may come in either order.
         if (!ParseWhole(value, 1, maxSceneLights, &number)) {
             *error = "--lights takes a count from 1 to " + std::to_string(maxSceneLights) + ", not '" + value + "'";
             return false;
         }
         line->lightCountGiven = static_cast<int>(number);
         return true;
     }},
    {"--light", "X,Y,Z[,R,G,B]", both,
     "a light in place of the next of lights 2 to 8, each --light the\n"
     "next: where it stands, inside the room (-4.9 to 4.9), and its\n"
     "colour (0 to 1; default the table's)",
     nullptr, [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         return ReadLight(value, line, error);
     }},
    {"--yaw", "DEG", both, "camera yaw about the room's centre (default 0)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         return ReadAngle("--yaw", value, &line->placement.yaw, error);
     }},
    {"--pitch", "DEG", both, "camera pitch (default 0)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         return ReadAngle("--pitch", value, &line->placement.pitch, error);
     }},
    {"--distance", "D", both, "camera distance, 3 to 25 (default 12)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         if (!ParseNumber(value, &number) || number < cameraMinDistance || number > cameraMaxDistance) {
             *error = "--distance takes a distance from 3 to 25, not '" + value + "'";
             return false;
         }
         line->placement.distance = static_cast<float>(number);
         return true;
     }},
    // The demo draws one technique, the tour a list: a row each, for --help's value.
    {"--techniques", "NAME", PROGRAM_DEMO,
     "the technique to start with, such as cpu-zfail-one: extrusion\n"
     "cpu, vp, gs or hybrid, method zpass or zfail, stencil one- or\n"
     "two-sided, and -mod for modulative lighting (default cpu-zfail-one)",
     nullptr, ReadTechniques},
    {"--techniques", "NAME[,...]", PROGRAM_TOUR,
     "comma-separated names such as cpu-zfail-one: extrusion cpu, vp,\n"
     "gs or hybrid, method zpass or zfail, stencil one- or two-sided, and\n"
     "-mod for modulative lighting (default: every combination the driver\n"
     "offers); with --mesh, -classic or -robust after a cpu or hybrid\n"
     "name draws that volume of the model (else robust unless the model\n"
     "is closed)",
     nullptr, ReadTechniques},
    {"--view", "VIEW", both,
     "a debug view: volumes, silhouettes or counts (the D key)",
     "also draw each technique with a debug view: volumes, silhouettes\n"
     "or counts; writes DIR/<technique>-<view>.png",
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         // DEBUG_VIEW_OFF is not in the list, so "--view off" is refused although DebugViewName
         // has a name for it.
         for (DEBUG_VIEW view : {DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS})
             if (value == DebugViewName(view)) {
                 line->view = view;
                 return true;
             }
         *error = "--view takes volumes, silhouettes or counts, not '" + value + "'";
         return false;
     }},
    {"--mesh", "FILE", both,
     "a model file (any format assimp reads) drawn in place of each\n"
     "torus, on the tori's paths and scaled to their size",
     nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         // An empty meshFile means the tori, so "--mesh=" would otherwise pass and be ignored.
         if (value.empty()) {
             *error = "--mesh needs a model file";
             return false;
         }
         line->meshFile = value;
         return true;
     }},
    {"--unsafe-zpass", nullptr, both, "zPass for every object, even where it fails (the Z key)", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->unsafeZPass = true; }},
    {"--paused", nullptr, PROGRAM_DEMO, "start with the animation held (P and U hold and resume it)", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->paused = true; }},
    {"--out", "DIR", PROGRAM_TOUR, "where the pictures go (default ./tour)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         if (value.empty()) {
             *error = "--out needs a folder";
             return false;
         }
         line->outDir = value;
         return true;
     }},
    {"--segments", "N", PROGRAM_TOUR,
     "the tori with N segments around the tube and the ring, 3 to 128\n"
     "(default 24, the demo's): how the cost grows with the work",
     nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         if (!ParseWhole(value, 3, 128, &number)) {
             *error = "--segments takes a count from 3 to 128, not '" + value + "'";
             return false;
         }
         line->segments = static_cast<int>(number);
         return true;
     }},
    {"--bench", nullptr, PROGRAM_TOUR, "measure frame and pass times; writes bench.csv and bench.png", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->bench = true; }},
    {"--frames", "N", PROGRAM_TOUR, "with --bench, the measured frames of each technique (default 100)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         if (!ParseWhole(value, 1, 100000, &number)) {
             *error = "--frames takes a count from 1 to 100000, not '" + value + "'";
             return false;
         }
         line->frames = static_cast<int>(number);
         return true;
     }},
    {"--verify", nullptr, PROGRAM_TOUR,
     "compare each frame's shadows with a ray-cast reference; writes\n"
     "DIR/verify.csv and DIR/<technique>-verify.png with the\n"
     "disagreeing pixels marked",
     nullptr, [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->verify = true; }},
    {"--min-agreement", "F", PROGRAM_TOUR, "with --verify, the least agreement that passes (default 0.999)", nullptr,
     [](PROGRAM, const std::string& value, COMMAND_LINE* line, std::string* error) {
         double number = 0;
         if (!ParseNumber(value, &number) || number < 0 || number > 1) {
             *error = "--min-agreement takes a fraction from 0 to 1, not '" + value + "'";
             return false;
         }
         line->minAgreement = number;
         return true;
     }},
    {"--window", nullptr, PROGRAM_TOUR, "draw in a window on the display instead of offscreen", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->window = true; }},
    {"--help", nullptr, both, "show this text", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->help = true; }},
    {"--version", nullptr, both, "show the version", nullptr,
     [](PROGRAM, const std::string&, COMMAND_LINE* line, std::string*) { return line->version = true; }},
};

// Finds the row by exact name among those of this program; an option of the other program gives
// null, so the demo reports --bench as unknown. The pointer is into the static table and stays
// valid.
const OPTION* FindOption(PROGRAM program, const std::string& name) {
    // -h is an alias here only and has no row, so --help does not list it.
    const std::string wanted = name == "-h" ? "--help" : name;
    for (const OPTION& option : options)
        if ((option.programs & program) && wanted == option.name) return &option;
    return nullptr;
}

}  // namespace

// The innermost loop changes fastest: the list starts cpu-zpass-one, cpu-zpass-two, cpu-zfail-one,
// and the first modulative one, cpu-zpass-one-mod, is at index 16. Changing the nesting changes
// the order in which techniques are offered.
std::vector<TECHNIQUE> AllTechniques() {
    std::vector<TECHNIQUE> all;
    for (bool modulative : {false, true})
        for (EXTRUSION extrusion : {EXTRUSION_CPU, EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER, EXTRUSION_HYBRID})
            for (bool zFail : {false, true})
                for (bool twoSided : {false, true}) all.push_back(TECHNIQUE{extrusion, zFail, twoSided, modulative});
    return all;
}

// The parts always come in this order, and ParseTechniqueName accepts exactly what this writes, so
// a change of spelling here changes the command line too. A volume that is neither classic nor
// robust adds nothing.
std::string TechniqueName(const TECHNIQUE& t) {
    const char* extrusion = t.extrusion == EXTRUSION_VERTEX_PROGRAM    ? "vp"
                            : t.extrusion == EXTRUSION_GEOMETRY_SHADER ? "gs"
                            : t.extrusion == EXTRUSION_HYBRID          ? "hybrid"
                                                                       : "cpu";
    const char* volume = t.volume == MODEL_VOLUME_CLASSIC ? "-classic" : t.volume == MODEL_VOLUME_ROBUST ? "-robust" : "";
    return std::string(extrusion) + (t.zFail ? "-zfail" : "-zpass") + (t.twoSided ? "-two" : "-one") +
           (t.modulative ? "-mod" : "") + volume;
}

// Tries 64 names at most: the 16 cpu and hybrid combinations with three volumes each, and the 16
// vp and gs ones with one. Case and order of the parts must match, and "vp-zfail-one-classic"
// matches nothing. *technique is written only on a match.
bool ParseTechniqueName(const std::string& name, TECHNIQUE* technique) {
    for (TECHNIQUE t : AllTechniques())
        for (MODEL_VOLUME volume : {MODEL_VOLUME_CHOSEN, MODEL_VOLUME_CLASSIC, MODEL_VOLUME_ROBUST}) {
            // Only the CPU builds a model's two volumes, for its own extrusion or the hybrid one.
            if (volume != MODEL_VOLUME_CHOSEN && t.extrusion != EXTRUSION_CPU && t.extrusion != EXTRUSION_HYBRID) continue;
            t.volume = volume;
            if (TechniqueName(t) == name) {
                *technique = t;
                return true;
            }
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
    // Reached for DEBUG_VIEW_OFF and for any value without a case above.
    return "off";
}

// Reads the arguments from left to right and stops at the first bad one. A repeated option
// replaces its earlier value, except --light, which adds a light each time. The rules after the
// loop are waived with --help, so that the text is shown even beside an incomplete set of options.
bool ParseCommandLine(PROGRAM program, const std::vector<std::string>& args, COMMAND_LINE* line, std::string* error) {
    COMMAND_LINE parsed;
    // Set before the loop so that --time can still override it.
    if (program == PROGRAM_TOUR) parsed.placement.timeMs = 3000;
    // The fields' defaults cannot show whether the option was given: "--frames 100" equals the
    // default and still needs --bench.
    bool framesGiven = false, minAgreementGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        size_t equals = name.find('=');
        // Only the first = splits, so "--mesh=a=b.obj" names the file a=b.obj. Arguments without
        // the two dashes are left whole: "-h=1" is an unknown option.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            // Kept apart from the value's text, because "--out=" gives an empty value, which its
            // reader must refuse, and must not take the next argument instead.
            hasValue = true;
        }
        const OPTION* option = FindOption(program, name);
        if (!option) {
            *error = name.rfind("-", 0) == 0 ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'";
            return false;
        }
        if (!option->value && hasValue) {
            *error = name + " takes no value";
            return false;
        }
        if (option->value && !hasValue) {
            if (i + 1 == args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it starts with, which is what makes "--yaw -90"
            // work. Advancing i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (!option->read(program, value, &parsed, error)) return false;
        framesGiven = framesGiven || name == "--frames";
        minAgreementGiven = minAgreementGiven || name == "--min-agreement";
    }
    // Checked after the loop so that --bench may also follow --frames.
    if (framesGiven && !parsed.bench && !parsed.help) {
        *error = "--frames counts benchmark frames: it needs --bench";
        return false;
    }
    // Only the tour gets here with such a name, since ReadTechniques refuses it for the demo.
    for (const TECHNIQUE& technique : parsed.techniques)
        if (technique.volume != MODEL_VOLUME_CHOSEN && parsed.meshFile.empty() && !parsed.help) {
            *error = TechniqueName(technique) + " names a model's volume: it needs --mesh";
            return false;
        }
    // Light 1 is there without being given, so two --light options make three lights; "--lights 2"
    // beside them is refused and "--lights 5" is accepted.
    const int lightsNamed = 1 + parsed.placement.lightsGiven;
    if (parsed.lightCountGiven && parsed.lightCountGiven < lightsNamed && !parsed.help) {
        *error = "--lights " + std::to_string(parsed.lightCountGiven) + " leaves out lights that --light gives (" +
                 std::to_string(lightsNamed) + " lights)";
        return false;
    }
    parsed.placement.lightCount = parsed.lightCountGiven ? parsed.lightCountGiven : lightsNamed;
    if (minAgreementGiven && !parsed.verify && !parsed.help) {
        *error = "--min-agreement is the bar for --verify: it needs --verify";
        return false;
    }
    *line = parsed;
    return true;
}

// Prints the program's introduction, one entry for each of its rows, and its closing notes.
bool WriteUsage(PROGRAM program, FILE* stream) {
    if (program == PROGRAM_DEMO)
        std::fputs("Usage: shadow-volumes [options]\n"
                   "The shadow-volume demo: a room lit by point lights (one, until --lights or L adds\n"
                   "more), four orbiting tori and their shadows, with every technique switchable by\n"
                   "keys. The options open it where a shadow-tour picture was taken; without them it\n"
                   "starts at time 0, the camera at distance 12, with zFail, CPU extrusion and\n"
                   "one-sided stencil.\n"
                   "\n",
                   stream);
    else
        std::fputs("Usage: shadow-tour [options]\n"
                   "Draws the shadow-volume demo's frame offscreen with each shadow technique and saves\n"
                   "the pictures; with --bench, measures what each technique costs.\n"
                   "\n",
                   stream);
    for (const OPTION& option : options) {
        if (!(option.programs & program)) continue;
        const std::string head = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // tourHelp is null where both programs share a text, so help is the fallback as well as
        // the demo's own text.
        const std::string help = program == PROGRAM_TOUR && option.tourHelp ? option.tourHelp : option.help;
        // A head too long for its column has the text start on the next line.
        if (head.size() > 18)
            std::fprintf(stream, "  %s\n%21s", head.c_str(), "");
        else
            std::fprintf(stream, "  %-18s ", head.c_str());
        // Written character by character so that a line break in the text is followed by 21
        // spaces: the 2 before the head, its column of 18 and the 1 after it.
        for (char c : help) {
            std::fputc(c, stream);
            if (c == '\n') std::fprintf(stream, "%21s", "");
        }
        std::fputc('\n', stream);
    }
    if (program == PROGRAM_DEMO)
        std::fputs("\n"
                   "Reads its program texts (\"shadow volume VP.txt\", \"lighting VP.txt\", \"hybrid volume\n"
                   "VP.txt\", \"shadow volume VS.txt\", \"shadow volume GS.txt\", \"captured volume VS.txt\"\n"
                   "and \"captured volume GS.txt\") from the working folder, else from the program's\n"
                   "folder, else from the installed share/shadow-volumes; writes \"Error Log.txt\" and\n"
                   "F1's screenshots to the working folder.\n"
                   "Exit status: 0 after a normal run (Escape, the close box, SIGINT or SIGTERM),\n"
                   "1 a start-up that failed (the reason is in the run log and on standard error),\n"
                   "2 bad options.\n",
                   stream);
    else
        std::fputs("\n"
                   "Writes DIR/<technique>.png (640x480, with the demo's overlay) and DIR/contact-sheet.png.\n"
                   "Exit status: 0 done, 1 a frame or a file could not be made, 2 bad options,\n"
                   "3 --verify found a technique below the agreement or lit pixels in a wall's shadow.\n",
                   stream);
    // Output may sit in the buffer until the flush, so a full disk can show up only here; ferror
    // also catches a failure of the earlier writes, whose results are not looked at.
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

std::string VersionLine(PROGRAM program) {
    std::string line = std::string(program == PROGRAM_DEMO ? "shadow-volumes " : "shadow-tour ") + SHADOW_VERSION;
    // Held in a string so that an empty revision can be told at run time and its brackets left
    // out.
    const std::string revision = SHADOW_REVISION;
    if (!revision.empty()) line += " (git " + revision + ")";
    return line;
}

// A caller goes on with its normal run only on -1; any other result is an exit status.
int AnswerHelpOrVersion(PROGRAM program, const COMMAND_LINE& line) {
    if (!line.help && !line.version) return -1;
    // --help wins when both are given. The version line gets the same flush and error check that
    // WriteUsage makes for its own text, so both report a refused write alike.
    const bool written = line.help ? WriteUsage(program, stdout)
                                   : std::printf("%s\n", VersionLine(program).c_str()) >= 0 &&
                                         std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n",
                 program == PROGRAM_DEMO ? "shadow-volumes" : "shadow-tour", std::strerror(errno));
    return 1;
}
