// The overlay's font: the face resolved with fontconfig, its glyphs rendered one bit deep with
// FreeType and packed into one texture, so that a line of text is one draw of textured quads.
// Every FreeType and fontconfig type stays in this file.
#include "platform/platform.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int firstCharacter = 32, characterCount = 96;

// A glyph as FreeType rendered it, one byte per pixel (255 set, 0 clear), top row first.
struct RENDERED_GLYPH {
    int width = 0, height = 0;
    int left = 0, top = 0;
    float advance = 0;
    std::vector<unsigned char> pixels;
    int atlasX = 0, atlasY = 0;  // where it goes in the texture
};

// The file that fontconfig offers for the face, as the desktop would resolve it: Liberation
// Mono stands in for Courier New where that is not installed. Empty when there is none.
std::vector<char> FindFontFile(const char* faceName, int pixelHeight, bool bold, int* index) {
    std::vector<char> path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return path;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        const char* name = reinterpret_cast<const char*>(file);
        path.assign(name, name + std::strlen(name) + 1);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    if (match) FcPatternDestroy(match);
    return path;
}

bool HasInk(const FT_Bitmap& bitmap) {
    for (unsigned int y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (unsigned int x = 0; x < bitmap.width; ++x)
            if ((row[x >> 3] >> (7 - (x & 7))) & 1) return true;
    }
    return false;
}

// Renders characters 32 to 127. A character without a glyph in the face keeps an empty box
// and no advance, as it would as an empty display list.
bool RenderGlyphs(const char* file, int index, int pixelHeight, RENDERED_GLYPH (&glyphs)[characterCount]) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face;
    if (FT_New_Face(library, file, index, &face) != 0) {
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
    for (int i = 0; i < characterCount; ++i) {
        FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(firstCharacter + i));
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        RENDERED_GLYPH& g = glyphs[i];
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        // A space, whether the face gives it no box or a blank one: it only moves the pen.
        if (!HasInk(bitmap)) continue;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.pixels.resize(static_cast<size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < g.width; ++x)
                g.pixels[static_cast<size_t>(y) * g.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

int PowerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Shelves of glyphs left to right, a texel apart, in a texture whose sides are powers of two
// (which an OpenGL 1.1 driver requires, and which make every texture coordinate exact).
void PackGlyphs(RENDERED_GLYPH (&glyphs)[characterCount], int* atlasWidth, int* atlasHeight) {
    int widest = 1;
    for (const RENDERED_GLYPH& g : glyphs) widest = std::max(widest, g.width + 1);
    *atlasWidth = PowerOfTwoAtLeast(std::max(256, widest));
    int x = 0, y = 0, shelfHeight = 0;
    for (RENDERED_GLYPH& g : glyphs) {
        if (g.width == 0) continue;
        if (x + g.width > *atlasWidth) {
            x = 0;
            y += shelfHeight + 1;
            shelfHeight = 0;
        }
        g.atlasX = x;
        g.atlasY = y;
        x += g.width + 1;
        shelfHeight = std::max(shelfHeight, g.height);
    }
    *atlasHeight = PowerOfTwoAtLeast(y + shelfHeight);
}

// The glyphs' atlas as a texture of one channel: its name, or 0 without a current context (no
// name is given) or where the driver cannot hold it (the texture has no width). Saved and
// restored by hand, as a core context has no attribute stack.
GLuint UploadAtlas(const std::vector<unsigned char>& atlas, int width, int height, FONT_TEXTURE format) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    GLint boundTexture = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of one byte per texel, any width
    glBindTexture(GL_TEXTURE_2D, texture);
    // One texel per pixel: nearest texels, no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (format == FONT_RED_TEXTURE)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
    GLint storedWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    if (storedWidth == width) return texture;
    glDeleteTextures(1, &texture);
    return 0;
}

}  // namespace

FONT_RESULT PlatformCreateFont(const char* faceName, int pixelHeight, bool bold, FONT_TEXTURE format,
                               BITMAP_FONT* font) {
    *font = BITMAP_FONT();
    int index = 0;
    const std::vector<char> file = FindFontFile(faceName, pixelHeight, bold, &index);
    if (file.empty()) {
        std::fprintf(stderr, "platform: fontconfig offers no font for \"%s\"\n", faceName);
        return FONT_NOT_FOUND;
    }
    RENDERED_GLYPH glyphs[characterCount];
    if (!RenderGlyphs(file.data(), index, pixelHeight, glyphs)) {
        std::fprintf(stderr, "platform: FreeType cannot read the font file %s\n", file.data());
        return FONT_FILE_UNREADABLE;
    }
    int width = 0, height = 0;
    PackGlyphs(glyphs, &width, &height);
    std::vector<unsigned char> atlas(static_cast<size_t>(width) * height, 0);
    for (const RENDERED_GLYPH& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            std::copy_n(&g.pixels[static_cast<size_t>(y) * g.width], g.width,
                        &atlas[static_cast<size_t>(g.atlasY + y) * width + g.atlasX]);

    const GLuint texture = UploadAtlas(atlas, width, height, format);
    if (texture == 0) return FONT_NO_GL_OBJECTS;

    font->texture = texture;
    const float toS = 1.0f / static_cast<float>(width), toT = 1.0f / static_cast<float>(height);
    for (int i = 0; i < characterCount; ++i) {
        const RENDERED_GLYPH& g = glyphs[i];
        FONT_GLYPH& glyph = font->glyphs[i];
        glyph.width = g.width;
        glyph.height = g.height;
        glyph.left = g.left;
        glyph.top = g.top;
        glyph.advance = g.advance;
        glyph.s0 = static_cast<float>(g.atlasX) * toS;
        glyph.t0 = static_cast<float>(g.atlasY) * toT;
        glyph.s1 = static_cast<float>(g.atlasX + g.width) * toS;
        glyph.t1 = static_cast<float>(g.atlasY + g.height) * toT;
    }
    return FONT_CREATED;
}
