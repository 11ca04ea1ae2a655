// The overlay's bitmap font: the face resolved with fontconfig and rendered with FreeType.
// Every FreeType and fontconfig type stays in this file.
#include "platform/platform.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <vector>

bool PlatformUseFontBitmaps(const char* faceName, int pixelHeight, bool bold, int first, int count,
                            unsigned int listBase) {
    // Resolve the face as the desktop would: fontconfig substitutes a metric-compatible face
    // (Liberation Mono for Courier New) where the named one is not installed.
    if (!FcInit()) {
        std::fprintf(stderr, "platform: fontconfig failed to start\n");
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        std::fprintf(stderr, "platform: no font found for \"%s\"\n", faceName);
        if (match) FcPatternDestroy(match);
        return false;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);

    FT_Library library;
    FT_Face face;
    bool loaded = FT_Init_FreeType(&library) == 0;
    if (loaded && FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) {
        FT_Done_FreeType(library);
        loaded = false;
    }
    if (!loaded) {
        std::fprintf(stderr, "platform: cannot load font file %s\n", reinterpret_cast<const char*>(file));
        FcPatternDestroy(match);
        return false;
    }
    FcPatternDestroy(match);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));

    // Bitmaps are unpacked when the list is compiled, so the unpack state matters only here.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    std::vector<GLubyte> rows;
    for (int i = 0; i < count; ++i) {
        FT_ULong code = static_cast<FT_ULong>(first + i);
        glNewList(listBase + static_cast<unsigned int>(i), GL_COMPILE);
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            int bytesPerRow = (static_cast<int>(bitmap.width) + 7) / 8;
            rows.assign(static_cast<size_t>(bytesPerRow) * bitmap.rows + 1, 0);
            // FreeType stores rows top down, glBitmap bottom up.
            for (unsigned int r = 0; r < bitmap.rows; ++r)
                std::memcpy(&rows[static_cast<size_t>(bitmap.rows - 1 - r) * bytesPerRow],
                            bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch, bytesPerRow);
            glBitmap(static_cast<GLsizei>(bitmap.width), static_cast<GLsizei>(bitmap.rows),
                     static_cast<GLfloat>(-slot->bitmap_left),
                     static_cast<GLfloat>(static_cast<int>(bitmap.rows) - slot->bitmap_top),
                     static_cast<GLfloat>(slot->advance.x) / 64.0f, 0.0f, rows.data());
        }
        glEndList();
    }
    glPopClientAttrib();
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
