// The window icon's pixels, scaled down to what X servers and desktops take.

#include "IconImage.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// stb's resizer takes time in proportion to a side before times the side after: for a side of
// 1 << 24 that is seconds and hundreds of MiB. A longer side is first cut to this by averaging
// whole blocks, which costs one pass over the pixels.
constexpr int kResizerSide = 8 * IconImage::kMaxSide;

int fittedSide(int side, int longest)
{
    if (longest <= IconImage::kMaxSide)
        return side;
    const std::int64_t scaled =
        (static_cast<std::int64_t>(side) * IconImage::kMaxSide + longest / 2) / longest;
    return std::max<std::int64_t>(scaled, 1);
}

int blockSide(int side)
{
    return (side + kResizerSide - 1) / kResizerSide;
}

// One pixel a block, the blocks at the right and bottom edges being smaller. Colour is weighted by
// alpha so that transparent pixels lend none, and averaged as stored: the blocks are far smaller
// than an icon pixel, so the resizer's sRGB-correct filtering still decides what is seen.
std::vector<unsigned char> averageBlocks(const unsigned char* rgba, int width, int height,
                                         int& outWidth, int& outHeight)
{
    const int blockWidth = blockSide(width);
    const int blockHeight = blockSide(height);
    outWidth = (width + blockWidth - 1) / blockWidth;
    outHeight = (height + blockHeight - 1) / blockHeight;
    std::vector<unsigned char> out(static_cast<std::size_t>(outWidth) * outHeight * 4);

    // Per block of a row of blocks: R, G, B times alpha; alpha; R, G, B as they are (the colour
    // of a block that is wholly transparent); pixels.
    constexpr std::size_t kSums = 8;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(outWidth) * kSums);
    for (int blockY = 0; blockY < outHeight; ++blockY) {
        std::fill(sums.begin(), sums.end(), 0);
        const int endY = std::min(height, (blockY + 1) * blockHeight);
        for (int y = blockY * blockHeight; y < endY; ++y) {
            const unsigned char* pixel = rgba + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, pixel += 4) {
                std::uint64_t* sum = &sums[static_cast<std::size_t>(x / blockWidth) * kSums];
                const unsigned alpha = pixel[3];
                for (int c = 0; c < 3; ++c) {
                    sum[c] += pixel[c] * alpha;
                    sum[4 + c] += pixel[c];
                }
                sum[3] += alpha;
                sum[7] += 1;
            }
        }
        unsigned char* pixel = &out[static_cast<std::size_t>(blockY) * outWidth * 4];
        for (int blockX = 0; blockX < outWidth; ++blockX, pixel += 4) {
            const std::uint64_t* sum = &sums[static_cast<std::size_t>(blockX) * kSums];
            const std::uint64_t alpha = sum[3];
            const std::uint64_t count = sum[7];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<unsigned char>(alpha ? (sum[c] + alpha / 2) / alpha
                                                            : (sum[4 + c] + count / 2) / count);
            }
            pixel[3] = static_cast<unsigned char>((alpha + count / 2) / count);
        }
    }
    return out;
}

} // namespace

bool IconImage::assign(const unsigned char* rgba, int width, int height)
{
    w = 0;
    h = 0;
    data = {};
    if (rgba == nullptr || width < 1 || height < 1)
        return false;
    const int longest = std::max(width, height);
    const int fitWidth = fittedSide(width, longest);
    const int fitHeight = fittedSide(height, longest);
    try {
        if (longest <= kMaxSide) {
            data.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
        } else {
            std::vector<unsigned char> blocks;
            const unsigned char* source = rgba;
            int sourceWidth = width;
            int sourceHeight = height;
            if (longest > kResizerSide) {
                blocks = averageBlocks(rgba, width, height, sourceWidth, sourceHeight);
                source = blocks.data();
            }
            std::vector<unsigned char> scaled(static_cast<std::size_t>(fitWidth) * fitHeight * 4);
            if (!stbir_resize_uint8_srgb(source, sourceWidth, sourceHeight, 0, scaled.data(),
                                         fitWidth, fitHeight, 0, 4, 3, 0))
                return false;
            data = std::move(scaled);
        }
    } catch (const std::bad_alloc&) {
        data = {};
        return false;
    }
    w = fitWidth;
    h = fitHeight;
    return true;
}
