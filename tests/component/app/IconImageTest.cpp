// The window icon's scaling: every size fitted into 256 x 256, its aspect and its colours kept.

#include "IconImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds RGBA images in memory, hands them to IconImage::assign() and reads the result back
// through width(), height() and pixels(). solid() makes the source buffer, which two of the tests
// then repaint in halves or stripes along the long side. firstRefused() walks the icon's pixels
// with a test's own rule and returns a description of the first that breaks it, so a failed
// comparison with "" names the pixel and its bytes. Sizes are asserted before pixels are read,
// because the loops take their bounds from them.
struct Rgba {
    // The order matters: solid() copies these four bytes straight into a pixel, and describe()
    // reads them from the address of r.
    unsigned char r, g, b, a;
};

std::string describe(const unsigned char* p)
{
    // The longest text, "(255, 255, 255, 255)", takes 20 characters and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", p[0], p[1], p[2], p[3]);
    return text;
}

// Both sides must be at least 1, since the first pixel is written unconditionally. The filled part
// then doubles, the last copy cut to what is left: for 3 pixels, 4 bytes are copied to offset 4,
// then min(8, 4) = 4 bytes to offset 8.
std::vector<unsigned char> solid(int width, int height, Rgba colour)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    std::memcpy(pixels.data(), &colour, 4);
    // Doubling copies: a pixel at a time takes long in the sanitizers' unoptimised build.
    for (std::size_t filled = 4; filled < pixels.size(); filled *= 2)
        std::memcpy(&pixels[filled], pixels.data(), std::min(filled, pixels.size() - filled));
    return pixels;
}

// The first of pixels [first, last) of the icon that `accept` refuses, or "" if none.
template <typename Accept>
std::string firstRefused(IconImage& icon, std::size_t first, std::size_t last, Accept accept)
{
    // Stops at the first refusal, so an icon that is wrong throughout gives one short message, and
    // text is built only on failure.
    for (std::size_t i = first; i < last; ++i) {
        const unsigned char* p = icon.pixels() + i * 4;
        if (!accept(p))
            return "pixel " + std::to_string(i) + " is " + describe(p);
    }
    return "";
}

std::size_t pixelCount(const IconImage& icon)
{
    return static_cast<std::size_t>(icon.width()) * icon.height();
}

struct SizeCase {
    int width, height;
    // The long side becomes 256 and the short side scales with it: 3000 x 1000 gives 1000 * 256 /
    // 3000 = 85.3, so 85. An image with no side above 256 keeps its size.
    int fittedWidth, fittedHeight;
};

// Up to stb_image's limit of 1 << 24 a side; the rounded short side never drops below 1.
const SizeCase kSizes[] = {
    {1, 1, 1, 1},          {255, 17, 255, 17},     {256, 1, 256, 1},       {256, 256, 256, 256},
    {257, 256, 256, 255},  {2047, 2047, 256, 256}, {2048, 2048, 256, 256}, {3000, 1000, 256, 85},
    {1000, 3000, 85, 256}, {4096, 1, 256, 1},      {1, 4096, 1, 256},      {4100, 4100, 256, 256},
    {65536, 300, 256, 1},  {1 << 24, 1, 256, 1},   {1, 1 << 24, 1, 256},   {1 << 24, 2, 256, 1},
};

// Opaque, half transparent and wholly transparent: the last must keep its colour too, although its
// alpha of 0 gives it no weight in an average weighted by alpha.
const Rgba kColours[] = {
    {200, 100, 7, 255},
    {10, 20, 30, 128},
    {90, 180, 45, 0},
};

TEST(IconImage, FitsEverySizeInto256KeepingItsAspectAndASolidColour)
{
    for (const SizeCase& size : kSizes) {
        for (const Rgba& colour : kColours) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         ", colour " + describe(&colour.r));
            IconImage icon;
            // The source buffer is a temporary, gone after this statement, so the checks below
            // also need the icon to hold its own pixels.
            ASSERT_TRUE(icon.assign(solid(size.width, size.height, colour).data(), size.width,
                                    size.height));
            ASSERT_EQ(icon.width(), size.fittedWidth);
            ASSERT_EQ(icon.height(), size.fittedHeight);
            EXPECT_EQ(firstRefused(icon, 0, pixelCount(icon),
                                   [&](const unsigned char* p) {
                                       return p[0] == colour.r && p[1] == colour.g &&
                                              p[2] == colour.b && p[3] == colour.a;
                                   }),
                      "");
        }
    }
}

TEST(IconImage, KeepsTheBytesOfAnImageThatFits)
{
    for (const SizeCase& size :
         {SizeCase{1, 1, 1, 1}, SizeCase{255, 17, 255, 17}, SizeCase{256, 256, 256, 256}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
        // The i / 251 term makes rows differ: at 256 pixels a row is 1024 bytes, and 1024 * 37 is
        // a multiple of 256, so i * 37 alone would repeat in each row and hide swapped rows. Some
        // alphas come out as 0, as at byte 339, and the colours beside them must survive as well.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37 + i / 251);
        IconImage icon;
        ASSERT_TRUE(icon.assign(pixels.data(), size.width, size.height));
        ASSERT_EQ(icon.width(), size.width);
        ASSERT_EQ(icon.height(), size.height);
        EXPECT_EQ(std::vector<unsigned char>(icon.pixels(), icon.pixels() + pixels.size()), pixels);
    }
}

// Both ways a large image goes: through the resizer alone (2048), and averaged into blocks first
// (longer sides).
struct ScaledCase {
    const char* name;
    int width, height;
};

const ScaledCase kScaled[] = {
    {"2048 x 2", 2048, 2},
    {"4096 x 1", 4096, 1},
    {"2 x 4096", 2, 4096},
    {"1 << 24 x 1", 1 << 24, 1},
};

TEST(IconImage, KeepsWhereColoursAre)
{
    const Rgba red{255, 0, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    for (const ScaledCase& scaled : kScaled) {
        SCOPED_TRACE(scaled.name);
        // The first half red, the second blue, along the long side.
        std::vector<unsigned char> pixels = solid(scaled.width, scaled.height, red);
        const bool wide = scaled.width > scaled.height;
        for (int y = 0; y < scaled.height; ++y) {
            for (int x = 0; x < scaled.width; ++x) {
                if ((wide ? x >= scaled.width / 2 : y >= scaled.height / 2)) {
                    unsigned char* p =
                        &pixels[(static_cast<std::size_t>(y) * scaled.width + x) * 4];
                    // Only red and blue are written, as green and alpha are the same in both
                    // colours.
                    p[0] = blue.r;
                    p[2] = blue.b;
                }
            }
        }
        IconImage icon;
        ASSERT_TRUE(icon.assign(pixels.data(), scaled.width, scaled.height));
        ASSERT_EQ(wide ? icon.width() : icon.height(), 256);
        // With a short side of 1, a pixel's index is its place along the long side, whether the
        // icon is wide or tall.
        ASSERT_EQ(wide ? icon.height() : icon.width(), 1);
        // Away from the middle, where the filter blends the two.
        EXPECT_EQ(
            firstRefused(icon, 0, 124,
                         [](const unsigned char* p) { return describe(p) == "(255, 0, 0, 255)"; }),
            "");
        // The colours meet at icon pixel 128; pixels 124 to 131 are left unchecked.
        EXPECT_EQ(
            firstRefused(icon, 132, 256,
                         [](const unsigned char* p) { return describe(p) == "(0, 0, 255, 255)"; }),
            "");
    }
}

TEST(IconImage, TransparentPixelsLendNoColour)
{
    for (const ScaledCase& scaled : kScaled) {
        SCOPED_TRACE(scaled.name);
        // Opaque red and wholly transparent green, alternating along the long side.
        std::vector<unsigned char> pixels = solid(scaled.width, scaled.height, {255, 0, 0, 255});
        const bool wide = scaled.width > scaled.height;
        for (int y = 0; y < scaled.height; ++y) {
            for (int x = 0; x < scaled.width; ++x) {
                if ((wide ? x : y) % 2 == 1) {
                    unsigned char* p =
                        &pixels[(static_cast<std::size_t>(y) * scaled.width + x) * 4];
                    // Blue is already 0 from the red fill.
                    p[0] = 0;
                    p[1] = 255;
                    p[3] = 0;
                }
            }
        }
        IconImage icon;
        ASSERT_TRUE(icon.assign(pixels.data(), scaled.width, scaled.height));
        // Colour has to be weighted by alpha: a plain average of the stripes would give about
        // (128, 128, 0) instead of pure red. Alpha itself averages to 127.5, hence the range of
        // 126 to 129 below.
        EXPECT_EQ(firstRefused(
                      icon, 0, pixelCount(icon),
                      [](const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }),
                  "");
        // Half covered; the filter repeats the edge pixels beyond the edges, so the outermost
        // icon pixels lean to the first and the last of the stripes.
        EXPECT_EQ(firstRefused(icon, 2, pixelCount(icon) - 2,
                               [](const unsigned char* p) { return p[3] >= 126 && p[3] <= 129; }),
                  "");
    }
}

TEST(IconImage, RefusesAnImageWithoutPixels)
{
    const unsigned char pixel[4] = {1, 2, 3, 4};
    struct Case {
        const unsigned char* rgba;
        int width, height;
    };
    // The pair -1, -1 has a product of 1, so a check of the pixel count alone would let it
    // through; each side has to be checked.
    for (const Case& c :
         {Case{nullptr, 1, 1}, Case{pixel, 0, 1}, Case{pixel, 1, 0}, Case{pixel, -1, -1}}) {
        IconImage icon;
        // The icon first holds a valid 1 x 1 image, so the zero sizes below show that a refused
        // image also clears the one before it.
        ASSERT_TRUE(icon.assign(pixel, 1, 1));
        EXPECT_FALSE(icon.assign(c.rgba, c.width, c.height));
        EXPECT_EQ(icon.width(), 0);
        EXPECT_EQ(icon.height(), 0);
    }
}

} // namespace
