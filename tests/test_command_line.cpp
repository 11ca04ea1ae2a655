/*
 * Checks how both programs read their arguments. Most tests hand a list of strings to
 * ParseCommandLine and compare the COMMAND_LINE it fills, or the error text when it refuses.
 * Tables of cases drive most of the tests, and SCOPED_TRACE names the failing row. The rows share
 * no state, since each parses into a COMMAND_LINE of its own, and tables that apply to only some
 * programs say which. The remaining tests take technique names through parsing and back, and read
 * the usage text through a temporary stream.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Rules that hold for both programs loop over this, so an option handled in only one of them shows
// up as a failure.
const PROGRAM bothPrograms[] = {PROGRAM_DEMO, PROGRAM_TOUR};

// Returns what WriteUsage prints as a string. WriteUsage wants a FILE*, so the text goes through a
// temporary file that is gone once it is closed.
std::string Usage(PROGRAM program) {
    FILE* stream = std::tmpfile();
    EXPECT_TRUE(WriteUsage(program, stream));
    // After the write the stream stands at its end, so its position is the length of the text in
    // bytes; this has to be read before the rewind.
    std::string text(size_t(std::ftell(stream)), '\0');
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to a stream and reading from it.
    std::rewind(stream);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), stream), text.size());
    std::fclose(stream);
    return text;
}

}  // namespace

TEST(CommandLine, WithoutOptionsEachProgramStartsAsItAlwaysHas) {
    for (PROGRAM program : bothPrograms) {
        COMMAND_LINE line;
        std::string error;
        // The argument list is empty because it holds the options alone, without the program's
        // name in front.
        ASSERT_TRUE(ParseCommandLine(program, {}, &line, &error));
        // The one default that differs by program: the tour starts three seconds into the
        // animation, the demo at zero.
        EXPECT_EQ(line.placement.timeMs, program == PROGRAM_TOUR ? 3000u : 0u);
        EXPECT_EQ(line.placement.lightY, 0);
        EXPECT_EQ(line.placement.yaw, 0);
        EXPECT_EQ(line.placement.pitch, 0);
        EXPECT_EQ(line.placement.distance, 12);
        EXPECT_TRUE(line.techniques.empty());
        EXPECT_EQ(line.view, DEBUG_VIEW_OFF);
        EXPECT_FALSE(line.unsafeZPass || line.paused || line.bench || line.verify || line.window || line.help ||
                     line.version);
        EXPECT_EQ(line.outDir, "tour");
        EXPECT_EQ(line.meshFile, "");
        EXPECT_EQ(line.minAgreement, 0.999);
        EXPECT_EQ(line.segments, 24);
    }
}

TEST(CommandLine, EveryOptionIsRead) {
    COMMAND_LINE line;
    std::string error;
    // Mixes the two spellings, "--time 1250" and "--light-y=-2.5". "--yaw -30" also shows that a
    // word starting with a minus is taken as the value when an option is waiting for one.
    ASSERT_TRUE(ParseCommandLine(PROGRAM_TOUR,
                                 {"--time", "1250", "--light-y=-2.5", "--yaw", "-30", "--pitch", "45.5", "--distance",
                                  "3", "--techniques", "vp-zfail-two,cpu-zpass-one", "--out", "pictures", "--bench",
                                  "--frames=7", "--window", "--verify", "--min-agreement", "0.99", "--view",
                                  "silhouettes", "--unsafe-zpass", "--segments", "48"},
                                 &line, &error))
        << error;
    EXPECT_EQ(line.placement.timeMs, 1250u);
    // -2.5 has an exact binary form, so comparing a float for equality is sound here.
    EXPECT_EQ(line.placement.lightY, -2.5f);
    EXPECT_EQ(line.placement.yaw, -30);
    EXPECT_EQ(line.placement.pitch, 45.5);
    EXPECT_EQ(line.placement.distance, 3);
    ASSERT_EQ(line.techniques.size(), 2u);
    EXPECT_EQ(TechniqueName(line.techniques[0]), "vp-zfail-two");
    EXPECT_TRUE(line.techniques[0].extrusion == EXTRUSION_VERTEX_PROGRAM && line.techniques[0].zFail && line.techniques[0].twoSided);
    EXPECT_EQ(TechniqueName(line.techniques[1]), "cpu-zpass-one");
    EXPECT_FALSE(line.techniques[1].extrusion != EXTRUSION_CPU || line.techniques[1].zFail || line.techniques[1].twoSided);
    EXPECT_EQ(line.outDir, "pictures");
    EXPECT_EQ(line.frames, 7);
    EXPECT_TRUE(line.bench && line.window && line.verify);
    EXPECT_EQ(line.minAgreement, 0.99);
    EXPECT_EQ(line.view, DEBUG_VIEW_SILHOUETTES);
    EXPECT_TRUE(line.unsafeZPass);
    EXPECT_EQ(line.segments, 48);

    // Parses into the line the first call filled. That one held two techniques and this one must
    // hold one, so a parse replaces the earlier list and does not append to it.
    ASSERT_TRUE(ParseCommandLine(PROGRAM_DEMO,
                                 {"--time=6000", "--light-y", "1.5", "--yaw", "180", "--distance", "5", "--techniques",
                                  "cpu-zpass-two", "--view", "counts", "--unsafe-zpass", "--paused", "--mesh", "a duck.dae"},
                                 &line, &error))
        << error;
    EXPECT_EQ(line.placement.timeMs, 6000u);
    EXPECT_EQ(line.placement.yaw, 180);
    ASSERT_EQ(line.techniques.size(), 1u);
    EXPECT_EQ(TechniqueName(line.techniques[0]), "cpu-zpass-two");
    EXPECT_EQ(line.view, DEBUG_VIEW_COUNTS);
    EXPECT_TRUE(line.unsafeZPass && line.paused);
    // The space stays in the name: an argument is one value however many words it has.
    EXPECT_EQ(line.meshFile, "a duck.dae");
}

// Each range holds at both its ends, and -h is --help.
TEST(CommandLine, EachRangeTakesBothItsEnds) {
    // Each row carries its own check, as the options land in different fields; the lambdas capture
    // nothing, so they convert to plain function pointers. The rows for --frames and
    // --min-agreement also pass --bench and --verify, without which those options are refused. The
    // largest time, 4294967295, is 2^32 - 1, the top of an unsigned 32-bit count.
    const struct {
        PROGRAM program;
        std::vector<std::string> args;
        bool (*check)(const COMMAND_LINE& line);
    } cases[] = {
        {PROGRAM_TOUR, {"--segments", "3"}, [](const COMMAND_LINE& l) { return l.segments == 3; }},
        {PROGRAM_TOUR, {"--segments", "128"}, [](const COMMAND_LINE& l) { return l.segments == 128; }},
        {PROGRAM_TOUR, {"--bench", "--frames", "1"}, [](const COMMAND_LINE& l) { return l.frames == 1; }},
        {PROGRAM_TOUR, {"--bench", "--frames", "100000"}, [](const COMMAND_LINE& l) { return l.frames == 100000; }},
        {PROGRAM_DEMO, {"--time", "0"}, [](const COMMAND_LINE& l) { return l.placement.timeMs == 0; }},
        {PROGRAM_DEMO, {"--time", "4294967295"}, [](const COMMAND_LINE& l) { return l.placement.timeMs == 4294967295u; }},
        {PROGRAM_DEMO, {"--light-y", "-4.5"}, [](const COMMAND_LINE& l) { return l.placement.lightY == -4.5f; }},
        {PROGRAM_DEMO, {"--light-y", "4.5"}, [](const COMMAND_LINE& l) { return l.placement.lightY == 4.5f; }},
        {PROGRAM_DEMO, {"--distance", "3"}, [](const COMMAND_LINE& l) { return l.placement.distance == 3; }},
        {PROGRAM_DEMO, {"--distance", "25"}, [](const COMMAND_LINE& l) { return l.placement.distance == 25; }},
        {PROGRAM_TOUR, {"--verify", "--min-agreement", "0"}, [](const COMMAND_LINE& l) { return l.minAgreement == 0; }},
        {PROGRAM_TOUR, {"--verify", "--min-agreement", "1"}, [](const COMMAND_LINE& l) { return l.minAgreement == 1; }},
        {PROGRAM_DEMO, {"-h"}, [](const COMMAND_LINE& l) { return l.help; }},
        {PROGRAM_TOUR, {"-h"}, [](const COMMAND_LINE& l) { return l.help; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        COMMAND_LINE line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.program, c.args, &line, &error)) << error;
        EXPECT_TRUE(c.check(line));
    }
}

// The benchmark measures a model too, and a cpu or hybrid technique may name the model's volume,
// so that the robust and the classic volume are measured in one run on the same model.
TEST(CommandLine, TheBenchTakesAModelAndTheVolumesToCompare) {
    COMMAND_LINE line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(PROGRAM_TOUR,
                                 {"--bench", "--mesh", "duck.dae", "--techniques",
                                  "cpu-zfail-two-classic,cpu-zfail-two-robust,hybrid-zpass-one-mod-robust,cpu-zfail-two"},
                                 &line, &error))
        << error;
    EXPECT_TRUE(line.bench);
    EXPECT_EQ(line.meshFile, "duck.dae");
    // The volume expected for each name, in the order given above. The last name has no suffix and
    // yields MODEL_VOLUME_CHOSEN, which keeps "not named" apart from both named volumes.
    const MODEL_VOLUME volumes[] = {MODEL_VOLUME_CLASSIC, MODEL_VOLUME_ROBUST, MODEL_VOLUME_ROBUST, MODEL_VOLUME_CHOSEN};
    // Asserted, not just expected, because the lines below index the list up to 3.
    ASSERT_EQ(line.techniques.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(line.techniques[i].volume, volumes[i]) << i;
    // The third name carries both suffixes, and -mod comes before the volume. Writing the name
    // back must keep that order, since the parser refuses "-robust-mod".
    EXPECT_TRUE(line.techniques[2].modulative && !line.techniques[2].zFail && !line.techniques[2].twoSided);
    EXPECT_EQ(line.techniques[2].extrusion, EXTRUSION_HYBRID);
    EXPECT_EQ(TechniqueName(line.techniques[2]), "hybrid-zpass-one-mod-robust");
}

// --lights takes the first lights of the table; each --light stands in for the next of lights 2
// to 8, in the table's colour unless it gives one, and without --lights lights what it gives.
TEST(CommandLine, TheLightsAreTheTablesFirstWithThoseGivenInTheirPlace) {
    // The count includes light 1, which --light never replaces: a single --light with no --lights
    // therefore makes 2. In the last row --lights=4 with two given leaves lights 2 and 3 as given
    // and light 4 to the table. Given light n stands for sceneLights[n + 1], so the second one,
    // which names no colour, expects sceneLights[2].color.
    const struct {
        std::vector<std::string> args;
        int count;
        std::vector<SCENE_LIGHT> given;
    } cases[] = {
        {{}, 1, {}},
        {{"--lights", "8"}, 8, {}},
        {{"--light", "1,-2,3.5"}, 2, {{VEC3(1, -2, 3.5f), sceneLights[1].color}}},
        {{"--lights=4", "--light", "-4.9,4.9,0,0.5,1,0", "--light=0,0,-1"},
         4,
         {{VEC3(-4.9f, 4.9f, 0), COLOR4(0.5f, 1, 0, 1)}, {VEC3(0, 0, -1), sceneLights[2].color}}},
    };
    for (const auto& c : cases)
        for (PROGRAM program : bothPrograms) {
            SCOPED_TRACE(testing::PrintToString(c.args));
            COMMAND_LINE line;
            std::string error;
            ASSERT_TRUE(ParseCommandLine(program, c.args, &line, &error)) << error;
            EXPECT_EQ(line.placement.lightCount, c.count);
            // The loop below reads as many entries as the row expects, so a different number given
            // has to end the test here.
            ASSERT_EQ(line.placement.lightsGiven, static_cast<int>(c.given.size()));
            for (size_t n = 0; n < c.given.size(); ++n) {
                const SCENE_LIGHT& got = line.placement.givenLights[n];
                const SCENE_LIGHT& want = c.given[n];
                // Put into vectors so that the three coordinates are compared in one go and a
                // mismatch prints them all. The colours below are treated alike, with alpha left
                // out.
                EXPECT_EQ(std::vector<float>({got.position.x, got.position.y, got.position.z}),
                          std::vector<float>({want.position.x, want.position.y, want.position.z}));
                EXPECT_EQ(std::vector<float>({got.color.r, got.color.g, got.color.b}),
                          std::vector<float>({want.color.r, want.color.g, want.color.b}));
            }
        }
}

// An angle is kept to its turn: from about 1e7 degrees the camera's float matrices lose the
// turn altogether, and at 3.5e38 the room went black.
TEST(CommandLine, AnglesAreReducedToTheirTurn) {
    // The remainder keeps the sign of the angle, as std::fmod does: 370 becomes 10, but -50 stays
    // -50 and does not become 310. -720 leaves -0.0, which compares equal to 0. 3.5e38 is more
    // than a float can hold, so the reduction has to happen while the angle is still a double.
    const struct {
        const char* given;
        double yaw;
    } cases[] = {{"-50", -50}, {"88.8", 88.8}, {"370", 10}, {"-720", -0.0}, {"3.5e38", std::fmod(3.5e38, 360.0)},
                 {"1e300", std::fmod(1e300, 360.0)}};
    for (const auto& c : cases) {
        COMMAND_LINE line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(PROGRAM_DEMO, {"--yaw", c.given, "--pitch", c.given}, &line, &error)) << error;
        // Exact equality is fair because fmod introduces no rounding error of its own.
        EXPECT_EQ(line.placement.yaw, c.yaw) << c.given;
        EXPECT_EQ(line.placement.pitch, c.yaw) << c.given;
        EXPECT_LT(std::fabs(line.placement.yaw), 360) << c.given;
    }
}

namespace {

// The programs are combined as bits of a mask, which works only while each PROGRAM value has a bit
// to itself.
const unsigned demo = PROGRAM_DEMO, tour = PROGRAM_TOUR, both = demo | tour;

// A command line that the programs named refuse, and the start of the reason they give.
struct BAD_COMMAND_LINE {
    // A mask of the programs that must refuse the arguments; a program left out is not tested with
    // the row.
    unsigned programs;
    // Must hold at least one argument, as the test puts the first into its trace.
    std::vector<std::string> args;
    // Only the beginning is compared, so a row may stop short of the full message.
    const char* reason;
};

// Many rows sit just past a limit: a distance of 2.9 where 3 is the least, 100001 frames, a light
// at -4.95 where the room allows -4.9. Others break a rule between options. "--lights 2" with two
// --light fails because light 1 plus two given makes 3. Eight --light fail because only lights 2
// to 8, seven places, can be given. A --light takes three numbers or six, so five and seven are
// both refused. A trailing comma in --techniques counts as one more name, an empty one.
const BAD_COMMAND_LINE badCommandLines[] = {
    {both, {"--colour"}, "unknown option '--colour'"},
    {both, {"pictures"}, "unexpected argument 'pictures'"},
    {both, {"--time"}, "--time needs a value"},
    {both, {"--time", "-5"}, "--time takes whole milliseconds, not '-5'"},
    {both, {"--time", "1.5"}, "--time takes whole milliseconds"},
    {both, {"--time", "99999999999"}, "--time takes whole milliseconds"},
    {both, {"--light-y", "5"}, "--light-y takes a height from -4.5 to 4.5, not '5'"},
    {both, {"--light-y", "-5"}, "--light-y takes a height from -4.5 to 4.5, not '-5'"},
    {both, {"--light-y", "up"}, "--light-y takes a height"},
    {both, {"--yaw", "nan"}, "--yaw takes degrees, not 'nan'"},
    {both, {"--yaw", "1e999"}, "--yaw takes degrees, not '1e999'"},
    {both, {"--pitch", "10x"}, "--pitch takes degrees"},
    {both, {"--distance", "2.9"}, "--distance takes a distance from 3 to 25"},
    {both, {"--techniques", "cpu-zfail"}, "--techniques: unknown technique 'cpu-zfail'"},
    {both, {"--techniques", "gpu-zfail-one"}, "--techniques: unknown technique 'gpu-zfail-one'"},
    {both, {"--techniques", "cpu-zfail-one,"}, "--techniques: unknown technique ''"},
    {both, {"--techniques", ""}, "--techniques: unknown technique ''"},
    {both, {"--techniques", "nan"}, "--techniques: unknown technique 'nan'"},
    {both, {"--techniques", "vp-zpass-two,vp-zpass-two"}, "--techniques: technique 'vp-zpass-two' is named twice"},
    {demo, {"--techniques", "vp-zpass-two,cpu-zfail-one"}, "--techniques: the demo draws one technique at a time"},
    {both, {"--view", "off"}, "--view takes volumes, silhouettes or counts, not 'off'"},
    {both, {"--view"}, "--view needs a value"},
    {both, {"--mesh", ""}, "--mesh needs a model file"},
    {both, {"--mesh"}, "--mesh needs a value"},
    {both, {"--techniques", "vp-zfail-one-robust"}, "--techniques: unknown technique 'vp-zfail-one-robust'"},
    {both, {"--techniques", "cpu-zfail-one-robust-mod"}, "--techniques: unknown technique 'cpu-zfail-one-robust-mod'"},
    {demo, {"--techniques", "cpu-zfail-one-classic", "--mesh", "duck.dae"},
     "--techniques: the demo chooses a model's volume itself (R), not 'cpu-zfail-one-classic'"},
    {tour, {"--techniques", "cpu-zfail-one,cpu-zpass-two-mod-robust"},
     "cpu-zpass-two-mod-robust names a model's volume: it needs --mesh"},
    {both, {"--unsafe-zpass=1"}, "--unsafe-zpass takes no value"},
    {both, {"--help=me"}, "--help takes no value"},
    {tour, {"--paused"}, "unknown option '--paused'"},
    {demo, {"--out", "pictures"}, "unknown option '--out'"},
    {demo, {"--bench"}, "unknown option '--bench'"},
    {demo, {"--verify"}, "unknown option '--verify'"},
    {demo, {"--window"}, "unknown option '--window'"},
    {tour, {"--out", ""}, "--out needs a folder"},
    {tour, {"--bench", "--frames", "0"}, "--frames takes a count from 1 to 100000, not '0'"},
    {tour, {"--segments", "2"}, "--segments takes a count from 3 to 128, not '2'"},
    {tour, {"--segments", "24.5"}, "--segments takes a count from 3 to 128"},
    {tour, {"--frames", "5"}, "--frames counts benchmark frames: it needs --bench"},
    {tour, {"--frames", "5", "--verify"}, "--frames counts benchmark frames: it needs --bench"},
    {tour, {"--bench", "--frames", "100001"}, "--frames takes a count from 1 to 100000, not '100001'"},
    {tour, {"--segments", "129"}, "--segments takes a count from 3 to 128, not '129'"},
    {tour, {"--bench=yes"}, "--bench takes no value"},
    {tour, {"--verify", "--min-agreement", "1.5"}, "--min-agreement takes a fraction from 0 to 1, not '1.5'"},
    {tour, {"--verify", "--min-agreement=most"}, "--min-agreement takes a fraction"},
    {tour, {"--min-agreement", "0.9"}, "--min-agreement is the bar for --verify: it needs --verify"},
    {both, {"--lights", "0"}, "--lights takes a count from 1 to 8, not '0'"},
    {both, {"--lights", "9"}, "--lights takes a count from 1 to 8, not '9'"},
    {both, {"--lights", "2.5"}, "--lights takes a count from 1 to 8"},
    {both, {"--light", "5,0,0"}, "--light takes X,Y,Z inside the room (each from -4.9 to 4.9)"},
    {both, {"--light", "0,-4.95,0"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,2"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,2,3,1,0"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,2,3,0,0,1,1"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,2,3,1.5,0,0"}, "--light takes X,Y,Z inside the room (each from -4.9 to 4.9) and a colour R,G,B from 0 to 1"},
    {both, {"--light", "1,2,3,0,-0.1,0"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,,3"}, "--light takes X,Y,Z inside the room"},
    {both, {"--light", "1,2,nan"}, "--light takes X,Y,Z inside the room"},
    {both, {"--lights", "2", "--light", "1,1,1", "--light", "2,2,2"}, "--lights 2 leaves out lights that --light gives (3 lights)"},
    {both, {"--light=1,1,1", "--light=1,1,1", "--light=1,1,1", "--light=1,1,1", "--light=1,1,1", "--light=1,1,1",
            "--light=1,1,1", "--light=1,1,1"},
     "--light: lights 2 to 8 are all given already"},
};

}  // namespace

TEST(CommandLine, BadCommandLinesAreRefusedWithTheirReason) {
    for (const BAD_COMMAND_LINE& c : badCommandLines)
        for (PROGRAM program : bothPrograms) {
            if (!(c.programs & program)) continue;
            SCOPED_TRACE(c.args[0] + (program == PROGRAM_DEMO ? " (demo)" : " (tour)"));
            COMMAND_LINE line;
            // A marker that differs from the default "tour", so the check at the end catches a
            // refused parse that wrote its defaults as well as one that wrote half its options.
            line.outDir = "untouched";
            std::string error;
            EXPECT_FALSE(ParseCommandLine(program, c.args, &line, &error));
            // rfind with position 0 can match only at the very start, which makes this a "starts
            // with" test.
            EXPECT_EQ(error.rfind(c.reason, 0), 0u) << "got: " << error;
            // The reason has to stay a single line.
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_EQ(line.outDir, "untouched");
        }
}

// Thirty-two is four extrusions, times z-pass or z-fail, times one- or two-sided, times modulative
// or not. Each name must also parse back to a technique that has the same name.
TEST(CommandLine, TheThirtyTwoTechniquesHaveDistinctNames) {
    std::vector<std::string> names;
    for (const TECHNIQUE& t : AllTechniques()) {
        TECHNIQUE parsed;
        ASSERT_TRUE(ParseTechniqueName(TechniqueName(t), &parsed));
        EXPECT_EQ(TechniqueName(parsed), TechniqueName(t));
        names.push_back(TechniqueName(t));
    }
    // std::unique drops only neighbouring duplicates, so the names have to be sorted first.
    // Sorting also settles which comes first: "cpu" precedes "gs", "hybrid" and "vp", "zfail"
    // precedes "zpass", and "one" precedes "one-mod" and "two".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "cpu-zfail-one");
    TECHNIQUE modulative;
    ASSERT_TRUE(ParseTechniqueName("cpu-zpass-one-mod", &modulative));
    EXPECT_TRUE(modulative.modulative && modulative.extrusion == EXTRUSION_CPU && !modulative.zFail &&
                !modulative.twoSided);
    TECHNIQUE shader;
    ASSERT_TRUE(ParseTechniqueName("gs-zfail-two-mod", &shader));
    EXPECT_TRUE(shader.modulative && shader.extrusion == EXTRUSION_GEOMETRY_SHADER && shader.zFail && shader.twoSided);
    TECHNIQUE hybrid;
    ASSERT_TRUE(ParseTechniqueName("hybrid-zfail-one", &hybrid));
    EXPECT_TRUE(!hybrid.modulative && hybrid.extrusion == EXTRUSION_HYBRID && hybrid.zFail && !hybrid.twoSided);
    // These lines fix the order of the list, not just its contents. Each extrusion fills a block
    // of four, so entry 8 opens the gs block and entry 12 the hybrid one; the modulative half
    // starts at entry 16. Code that picks techniques by index depends on this.
    EXPECT_EQ(TechniqueName(AllTechniques()[8]), "gs-zpass-one");
    EXPECT_EQ(TechniqueName(AllTechniques()[12]), "hybrid-zpass-one");
    EXPECT_FALSE(AllTechniques()[15].modulative);
    EXPECT_TRUE(AllTechniques()[16].modulative);
}

// --help lists exactly the options the program takes: each one it lists is accepted, and the
// other program's own are not listed.
TEST(CommandLine, HelpListsWhatTheProgramTakes) {
    // For each option, whether the demo's and the tour's usage should list it. A row with a false
    // checks that the option is absent from that program's help.
    const struct {
        const char* option;
        bool demo, tour;
    } rows[] = {{"--time", true, true},   {"--techniques", true, true}, {"--paused", true, false},
                {"--lights", true, true}, {"--light", true, true},
                {"--out", false, true},   {"--bench", false, true},     {"--frames", false, true},
                {"--version", true, true}};
    for (PROGRAM program : bothPrograms) {
        const std::string usage = Usage(program);
        EXPECT_EQ(usage.rfind(program == PROGRAM_DEMO ? "Usage: shadow-volumes" : "Usage: shadow-tour", 0), 0u);
        // The two spaces in front match an entry in the list and not a mention in running text.
        // The space behind keeps "--light" from being found inside "--lights" or "--light-y".
        for (const auto& row : rows)
            EXPECT_EQ(usage.find(std::string("  ") + row.option + " ") != std::string::npos,
                      program == PROGRAM_DEMO ? row.demo : row.tour)
                << row.option;
    }
    // On Linux every write to /dev/full fails as if the disk were full. Output to a FILE is
    // buffered, so the failure may not appear until a flush; WriteUsage has to have noticed it by
    // the time it returns.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(WriteUsage(PROGRAM_DEMO, full));
    std::fclose(full);
}

// An unknown name is answered with the names that program takes: the volume suffixes only where
// the tour draws them.
TEST(CommandLine, AnUnknownTechniqueIsAnsweredWithWhatThatProgramTakes) {
    // The bracket after the quoted name opens the list of accepted names. Both programs must offer
    // -mod there, while -classic is compared in both directions: the tour has to mention it and
    // the demo must not, since the demo refuses a technique that names its volume.
    for (PROGRAM program : {PROGRAM_DEMO, PROGRAM_TOUR}) {
        COMMAND_LINE line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(program, {"--techniques", "nan"}, &line, &error));
        EXPECT_EQ(error.rfind("--techniques: unknown technique 'nan' (", 0), 0u) << error;
        EXPECT_NE(error.find("-mod"), std::string::npos) << error;
        EXPECT_EQ(error.find("-classic") != std::string::npos, program == PROGRAM_TOUR) << error;
    }
}
