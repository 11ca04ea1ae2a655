// The tour's verification: each technique's picture against the ray-cast reference, with the
// disagreeing pixels marked, and its report (a table and verify.csv).
#pragma once

#include "app/command_line.h"
#include "tools/shadow_reference.h"

#include <string>
#include <vector>

struct VERIFY_ROW {
    std::string technique;
    VERIFY_COUNTS counts;
};

// The technique's picture against the reference, light by light: the same frame is drawn again
// with nothing in the light's shadow and with everything in it, and the picture with every
// disagreeing pixel of every light marked is saved as out/<technique>-verify.png; the row's
// counts are every light's added.
bool VerifyTechnique(const COMMAND_LINE& options, const TECHNIQUE& technique, float framesPerSecond,
                     const SHADOW_REFERENCE& reference, const std::vector<unsigned char>& picture,
                     const std::string& out, VERIFY_ROW* row, std::string* error);

// Whether the counts meet the options' agreement with no lit pixel in a wall's shadow.
bool Passes(const COMMAND_LINE& options, const VERIFY_COUNTS& counts);

// The table on standard output (after the benchmark's figures, if any, and a blank line between)
// and verify.csv in the folder out.
bool ReportVerification(const COMMAND_LINE& options, const std::vector<VERIFY_ROW>& rows, double castMs,
                        const std::string& out, std::string* error);
