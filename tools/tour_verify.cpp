/*
 * Measures how well a technique's picture agrees with a ray-cast reference, then reports the
 * results. For each light, two bounding frames are drawn through DrawPicture and compared with the
 * picture already taken; the counts gather in a VERIFY_ROW, and one marked image is written after
 * the last light. The finished rows then go to a console table and a CSV, with Passes deciding
 * which table rows are flagged as failed.
 */
#include "tools/tour_verify.h"

#include "app/globals.h"
#include "tools/png_file.h"
#include "tools/tour_capture.h"

#include <cstdio>

// The picture must come from the same options, technique and frame rate as given here, since the
// frames drawn for comparison use them. On false the row may hold the counts of only some lights.
bool VerifyTechnique(const COMMAND_LINE& options, const TECHNIQUE& technique, float framesPerSecond,
                     const SHADOW_REFERENCE& reference, const std::vector<unsigned char>& picture,
                     const std::string& out, VERIFY_ROW* row, std::string* error) {
    std::vector<unsigned char> unshadowed, shadowed, marked;
    row->technique = TechniqueName(technique);
    row->counts = VERIFY_COUNTS();
    // Each light's shadows on their own, against the frame with that light unshadowed and with
    // everything in its shadow; the counts are added.
    for (int light = 0; light < scene.lightCount; ++light) {
        // Only this light's passes are replaced; the other lights keep FramePasses, so the two
        // frames differ from the picture in this light's shadows alone.
        if (!DrawPicture(options, technique, DEBUG_VIEW_OFF, FramePasses, framesPerSecond, &unshadowed, error, light,
                         UnshadowedPasses) ||
            !DrawPicture(options, technique, DEBUG_VIEW_OFF, FramePasses, framesPerSecond, &shadowed, error, light,
                         ShadowedPasses))
            return false;
        const VERIFY_COUNTS counts =
            CompareWithReference(reference, picture.data(), unshadowed.data(), shadowed.data(), &marked, light);
        // A pixel compared for two lights counts twice, so the agreement is over light and pixel
        // pairs.
        row->counts.compared += counts.compared;
        row->counts.disagree += counts.disagree;
        row->counts.litInShadow += counts.litInShadow;
        row->counts.shadowInLit += counts.shadowInLit;
        row->counts.litInShadowOnWalls += counts.litInShadowOnWalls;
    }
    return WritePng(out + "/" + row->technique + "-verify.png", windowWidth, windowHeight, marked.data(), error);
}

// The two conditions are independent: with 0.999 asked for, an agreement of 0.9995 still fails if
// one lit pixel lies in a wall's shadow.
bool Passes(const COMMAND_LINE& options, const VERIFY_COUNTS& counts) {
    return counts.Agreement() >= options.minAgreement && counts.litInShadowOnWalls == 0;
}

namespace {

bool WriteVerifyCsv(const std::string& path, const std::vector<VERIFY_ROW>& rows, std::string* error) {
    TEMPORARY_FILE csv;
    if (!CreateTemporaryFile(path, &csv, error)) return false;
    std::fprintf(csv.file, "technique,compared,disagree,lit_in_shadow,shadow_in_lit,agreement\n");
    for (const VERIFY_ROW& r : rows)
        std::fprintf(csv.file, "%s,%ld,%ld,%ld,%ld,%.6f\n", r.technique.c_str(), r.counts.compared, r.counts.disagree,
                     r.counts.litInShadow, r.counts.shadowInLit, r.counts.Agreement());
    return FinishTemporaryFile(&csv, true, error);
}

void PrintVerifyTable(const COMMAND_LINE& options, const std::vector<VERIFY_ROW>& rows, double castMs) {
    if (options.bench) std::printf("\n");
    std::printf("%-20s %9s %9s %13s %13s %10s\n", "technique", "compared", "disagree", "lit_in_shadow",
                "shadow_in_lit", "agreement");
    // The verdict uses the unrounded agreement, so 0.9989996 prints as 0.999000 yet fails against
    // 0.999. When both conditions fail, the wall's reason is the one shown.
    for (const VERIFY_ROW& r : rows)
        std::printf("%-20s %9ld %9ld %13ld %13ld %10.6f%s\n", r.technique.c_str(), r.counts.compared,
                    r.counts.disagree, r.counts.litInShadow, r.counts.shadowInLit, r.counts.Agreement(),
                    Passes(options, r.counts)                ? ""
                    : r.counts.litInShadowOnWalls > 0        ? "  FAILED: lit pixels in a wall's shadow"
                                                             : "  FAILED: below the agreement asked for");
    std::printf("(the reference: %.0f ms of ray casting; agreement at least %g asked for)\n", castMs,
                options.minAgreement);
}

}  // namespace

// The result tells only whether the CSV was written; a failed technique does not make it false.
bool ReportVerification(const COMMAND_LINE& options, const std::vector<VERIFY_ROW>& rows, double castMs,
                        const std::string& out, std::string* error) {
    PrintVerifyTable(options, rows, castMs);
    return WriteVerifyCsv(out + "/verify.csv", rows, error);
}
