#include "scene/Texture.h"

#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {
int textureNamesRequested = 0;
} // namespace

// Without a context, libGL's calls are silent no-ops here, so a name staying 0 cannot show
// whether OpenGL was called; this wrapper counts the calls and passes them on.
extern "C" void glGenTextures(GLsizei count, GLuint* names) {
    using Real = void (*)(GLsizei, GLuint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGenTextures"));
    ++textureNamesRequested;
    real(count, names);
}

namespace {

// A picture whose every sample differs from its neighbours, so that shifted rows, swapped
// channels or a flip all show.
std::vector<uint8_t> pattern(size_t bytes, unsigned seed = 1) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uint8_t((i * 37 + seed * 11 + i / 7) & 0xFF);
    return out;
}

// 16-bit big-endian samples whose high bytes are `high`; the low bytes are noise that a
// reduction to 8 bits must drop.
std::vector<uint8_t> widen(const std::vector<uint8_t>& high) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < high.size(); ++i) {
        out.push_back(high[i]);
        out.push_back(uint8_t(0x5A ^ i));
    }
    return out;
}

// The first `keep` bytes of each `rowBytes`-long row.
std::vector<uint8_t> rowStarts(const std::vector<uint8_t>& rows, size_t rowBytes, size_t keep) {
    std::vector<uint8_t> out;
    for (size_t start = 0; start < rows.size(); start += rowBytes)
        out.insert(out.end(), rows.begin() + start, rows.begin() + start + keep);
    return out;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBigEndian(out, uint32_t(data.size()));
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, uint32_t(crc32(0, out.data() + typeStart, uInt(out.size() - typeStart))));
}

// A valid header for the given size and colour type, then one short row of image data: enough
// for the header to be read and judged, far too little for the picture it claims.
std::vector<uint8_t> headerOnlyPng(uint32_t width, uint32_t height, uint8_t colourType,
                                   uint8_t bitDepth = 8) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    putBigEndian(ihdr, width);
    putBigEndian(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
    const uint8_t row[4] = {0, 0, 0, 0};
    std::vector<uint8_t> idat(compressBound(sizeof row));
    uLongf idatSize = idat.size();
    compress(idat.data(), &idatSize, row, sizeof row);
    idat.resize(idatSize);
    appendChunk(out, "IDAT", idat);
    appendChunk(out, "IEND", {});
    return out;
}

enum class Expect {
    Nothing,  // pixels null, every size 0
    Exact,    // pixels equal `bytes`
    Brighter, // every sample at least the stored one in `bytes`, mid-tones strictly above
};

struct DecodeCase {
    const char* name;
    const char* fileName;
    // Writes the test file at the given path; null leaves the path absent.
    std::function<void(const std::string&)> write;
    uint32_t width, height;
    int32_t bitsPerPixel;
    Expect expect;
    std::vector<uint8_t> bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<uint8_t> kNoBytes;
const std::vector<uint8_t> kRgb4x4 = pattern(4 * 4 * 3);
const std::vector<uint8_t> kRgba64x32 = pattern(64 * 32 * 4, 2);
const std::vector<uint8_t> kRgb384x288 = pattern(384 * 288 * 3, 3);
const std::vector<uint8_t> kRgb16x8 = pattern(16 * 8 * 3, 4);
const std::vector<uint8_t> kGrey8x4 = pattern(8 * 4, 5);
const std::vector<uint8_t> kGreyAlpha8x4 = pattern(8 * 4 * 2, 6);
// Black, a dark and a mid grey, white, as the four pixels of a 2 x 2 RGB picture.
const std::vector<uint8_t> kGreyRamp = {0, 0, 0, 32, 32, 32, 128, 128, 128, 255, 255, 255};

PngOptions options(int colourType, int bitDepth, bool interlaced = false, double gamma = 0.0,
                   bool srgb = false) {
    PngOptions result;
    result.colourType = colourType;
    result.bitDepth = bitDepth;
    result.interlaced = interlaced;
    result.gamma = gamma;
    result.srgb = srgb;
    return result;
}

std::function<void(const std::string&)> png(uint32_t width, uint32_t height,
                                            std::vector<uint8_t> rows, PngOptions opts) {
    return [=](const std::string& path) { writePng(path, width, height, rows, opts); };
}

std::function<void(const std::string&)> bytes(std::vector<uint8_t> content) {
    return [=](const std::string& path) { writeFile(path, content); };
}

std::vector<uint8_t> truncatedPng() {
    TempDir dir;
    writePng(dir.file("whole.png"), 16, 8, kRgb16x8, options(PNG_COLOR_TYPE_RGB, 8));
    std::vector<uint8_t> whole = readFile(dir.file("whole.png"));
    whole.resize(whole.size() / 2);
    return whole;
}

const std::vector<DecodeCase> kDecodeCases = {
    {"Rgb", "rgb.png", png(4, 4, kRgb4x4, options(PNG_COLOR_TYPE_RGB, 8)), 4, 4, 24, Expect::Exact,
     kRgb4x4},
    {"Rgba64x32", "rgba.png", png(64, 32, kRgba64x32, options(PNG_COLOR_TYPE_RGB_ALPHA, 8)), 64, 32,
     32, Expect::Exact, kRgba64x32},
    {"Rgb384x288", "config.png", png(384, 288, kRgb384x288, options(PNG_COLOR_TYPE_RGB, 8)), 384,
     288, 24, Expect::Exact, kRgb384x288},
    {"InterlacedRgbEqualsPlain", "interlaced.png",
     png(16, 8, kRgb16x8, options(PNG_COLOR_TYPE_RGB, 8, true)), 16, 8, 24, Expect::Exact,
     kRgb16x8},
    {"Grey8", "grey.png", png(8, 4, kGrey8x4, options(PNG_COLOR_TYPE_GRAY, 8)), 8, 4, 8,
     Expect::Exact, kGrey8x4},
    {"Grey1", "grey1.png", png(8, 4, pattern(4), options(PNG_COLOR_TYPE_GRAY, 1)), 8, 4, 1,
     Expect::Exact, kNoBytes},
    {"Grey2", "grey2.png", png(8, 4, pattern(8), options(PNG_COLOR_TYPE_GRAY, 2)), 8, 4, 2,
     Expect::Exact, kNoBytes},
    {"Palette4", "palette4.png", png(8, 4, pattern(16), options(PNG_COLOR_TYPE_PALETTE, 4)), 8, 4,
     4, Expect::Exact, kNoBytes},
    {"Palette8KeepsIndices", "palette8.png",
     png(8, 4, kGrey8x4, options(PNG_COLOR_TYPE_PALETTE, 8)), 8, 4, 8, Expect::Exact, kGrey8x4},
    {"Grey16KeepsRawSamples", "grey16.png",
     png(8, 4, widen(kGrey8x4), options(PNG_COLOR_TYPE_GRAY, 16)), 8, 4, 16, Expect::Exact,
     widen(kGrey8x4)},
    // Raw samples, a row's first width bytes: the bounds of the row copy, not a useful picture.
    {"GreyAlpha8KeepsRowStarts", "greyalpha.png",
     png(8, 4, kGreyAlpha8x4, options(PNG_COLOR_TYPE_GRAY_ALPHA, 8)), 8, 4, 8, Expect::Exact,
     rowStarts(kGreyAlpha8x4, 16, 8)},
    {"Rgb16ReducedTo8", "rgb16.png", png(4, 4, widen(kRgb4x4), options(PNG_COLOR_TYPE_RGB, 16)), 4,
     4, 24, Expect::Exact, kRgb4x4},
    {"Rgba16ReducedTo8", "rgba16.png",
     png(4, 4, widen(pattern(4 * 4 * 4, 7)), options(PNG_COLOR_TYPE_RGB_ALPHA, 16)), 4, 4, 32,
     Expect::Exact, pattern(4 * 4 * 4, 7)},
    {"Gamma1IsBrightened", "gamma1.png",
     png(2, 2, kGreyRamp, options(PNG_COLOR_TYPE_RGB, 8, false, 1.0)), 2, 2, 24, Expect::Brighter,
     kGreyRamp},
    {"SrgbUnchanged", "srgb.png",
     png(2, 2, kGreyRamp, options(PNG_COLOR_TYPE_RGB, 8, false, 0.0, true)), 2, 2, 24,
     Expect::Exact, kGreyRamp},
    {"NoGammaChunkUnchanged", "plain.png", png(2, 2, kGreyRamp, options(PNG_COLOR_TYPE_RGB, 8)), 2,
     2, 24, Expect::Exact, kGreyRamp},
    {"MissingFile", "absent.png", nullptr, 0, 0, 0, Expect::Nothing, kNoBytes},
    {"NotAPng", "text.png",
     bytes({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}), 0, 0, 0,
     Expect::Nothing, kNoBytes},
    // Fails inside the image data: sizes and a buffer remain, still zero since no row was copied.
    {"TruncatedPng", "truncated.png", bytes(truncatedPng()), 16, 8, 24, Expect::Exact,
     std::vector<uint8_t>(16 * 8 * 3, 0)},
    {"NoPngInName", "picture.tga", nullptr, 256, 256, 24, Expect::Exact,
     std::vector<uint8_t>(196608, 0)},
    // The name test is a plain, case-sensitive search for ".png" anywhere in the path.
    {"PngInsideName", "picture.png.old", png(4, 4, kRgb4x4, options(PNG_COLOR_TYPE_RGB, 8)), 4, 4,
     24, Expect::Exact, kRgb4x4},
    {"UpperCasePngNotDecoded", "picture.PNG", png(4, 4, kRgb4x4, options(PNG_COLOR_TYPE_RGB, 8)),
     256, 256, 24, Expect::Exact, std::vector<uint8_t>(196608, 0)},
    // Exactly 4 GiB: a 32-bit size would wrap to 0 and the row copy would overrun it.
    {"FourGibHeaderRefused", "wrap.png",
     bytes(headerOnlyPng(65536, 16384, PNG_COLOR_TYPE_RGB_ALPHA)), 0, 0, 0, Expect::Nothing,
     kNoBytes},
    {"HugeHeaderRefused", "huge.png", bytes(headerOnlyPng(1000000, 1000000, PNG_COLOR_TYPE_RGB)), 0,
     0, 0, Expect::Nothing, kNoBytes},
    // An empty pixel buffer, yet a million rows of 125,000 bytes each to decode into.
    {"HugeOneBitHeaderRefused", "onebit.png",
     bytes(headerOnlyPng(1000000, 1000000, PNG_COLOR_TYPE_GRAY, 1)), 0, 0, 0, Expect::Nothing,
     kNoBytes},
    {"BeyondLibpngLimitRefused", "wide.png", bytes(headerOnlyPng(2000000, 1, PNG_COLOR_TYPE_RGB)),
     0, 0, 0, Expect::Nothing, kNoBytes},
};

// Each test counts only its own requests, whatever ran before it in the same process.
class CountsTextureNames : public testing::Test {
protected:
    void SetUp() override { textureNamesRequested = 0; }
};

class TextureDecode : public CountsTextureNames, public testing::WithParamInterface<DecodeCase> {};

// No OpenGL context exists here, so no texture may ask OpenGL for a name.
TEST_P(TextureDecode, BufferAndSizes) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    if (c.write)
        c.write(path);

    Texture texture(path.c_str());

    EXPECT_EQ(texture.glName, 0u);
    EXPECT_EQ(textureNamesRequested, 0);
    EXPECT_EQ(texture.width, c.width);
    EXPECT_EQ(texture.height, c.height);
    EXPECT_EQ(texture.bitsPerPixel, c.bitsPerPixel);
    if (c.expect == Expect::Nothing) {
        EXPECT_EQ(texture.pixelData(), nullptr);
        return;
    }
    ASSERT_NE(texture.pixelData(), nullptr);
    const size_t size = size_t(c.width) * c.height * (c.bitsPerPixel / 8);
    const std::vector<uint8_t> actual(texture.pixels, texture.pixels + size);
    if (c.expect == Expect::Exact) {
        EXPECT_EQ(actual, c.bytes);
    } else if (c.expect == Expect::Brighter) {
        ASSERT_EQ(actual.size(), c.bytes.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_GE(actual[i], c.bytes[i]) << "sample " << i;
            if (c.bytes[i] != 0 && c.bytes[i] != 255) {
                EXPECT_GT(actual[i], c.bytes[i] + 20) << "sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TextureDecode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TextureDecode, Rgba64x32FirstPixelIsTopLeft) {
    TempDir dir;
    std::vector<uint8_t> picture(64 * 32 * 4, 0);
    const uint8_t topLeft[4] = {200, 100, 50, 25};
    std::copy(topLeft, topLeft + 4, picture.begin());
    writeRgbaPng(dir.file("a.png"), 64, 32, picture);

    Texture texture(dir.file("a.png").c_str());

    ASSERT_NE(texture.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texture.pixels, texture.pixels + 4),
              std::vector<uint8_t>(topLeft, topLeft + 4));
}

// --- Upload, on Mesa under Xvfb ---

struct UploadCase {
    const char* name;
    uint32_t width, height;
    int colourType;
    GLint format; // 0: no texture expected
};

const std::vector<UploadCase> kUploadCases = {
    {"Rgb", 4, 4, PNG_COLOR_TYPE_RGB, GL_RGB},
    {"Rgba", 64, 32, PNG_COLOR_TYPE_RGB_ALPHA, GL_RGBA},
    // 9-byte rows: only an unpack alignment of 1 reads them where they are.
    {"RgbOddWidth", 3, 2, PNG_COLOR_TYPE_RGB, GL_RGB},
    {"GreyNotUploaded", 4, 4, PNG_COLOR_TYPE_GRAY, 0},
};

void PrintTo(const UploadCase& c, std::ostream* os) {
    *os << c.name;
}

class TextureUpload : public CountsTextureNames, public testing::WithParamInterface<UploadCase> {};

TEST_P(TextureUpload, FormatSizeAndTexels) {
    const UploadCase& c = GetParam();
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    const size_t channels = c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                            : c.colourType == PNG_COLOR_TYPE_RGB     ? 3
                                                                     : 1;
    const std::vector<uint8_t> picture = pattern(c.width * c.height * channels);
    writePng(dir.file("p.png"), c.width, c.height, picture, options(c.colourType, 8));

    Texture texture(dir.file("p.png").c_str());

    if (c.format == 0) {
        EXPECT_EQ(texture.glName, 0u);
        EXPECT_EQ(textureNamesRequested, 0);
        return;
    }
    ASSERT_NE(texture.glName, 0u);
    EXPECT_EQ(textureNamesRequested, 1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture.glName);
    GLint format = 0, width = 0, height = 0, alignment = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(width, GLint(c.width));
    EXPECT_EQ(height, GLint(c.height));
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the caller's unpack alignment is restored";

    std::vector<uint8_t> texels(picture.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GLenum(c.format), GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, picture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Pictures, TextureUpload, testing::ValuesIn(kUploadCases),
                         [](const testing::TestParamInfo<UploadCase>& info) {
                             return std::string(info.param.name);
                         });

// The configuration window decodes its pictures into a plain SDL surface, before any OpenGL
// context exists.
class TextureContext : public CountsTextureNames {};

TEST_F(TextureContext, NoNameUnderAPlainSdlWindow) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_NE(SDL_SetVideoMode(384, 288, 24, SDL_SWSURFACE | SDL_NOFRAME), nullptr);
    TempDir dir;
    writeRgbPng(dir.file("p.png"), 4, 4, kRgb4x4);

    Texture texture(dir.file("p.png").c_str());

    EXPECT_EQ(texture.glName, 0u);
    EXPECT_EQ(textureNamesRequested, 0);
    ASSERT_NE(texture.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texture.pixels, texture.pixels + kRgb4x4.size()), kRgb4x4);
    SDL_Quit();
}

// A decode that fails inside the image data keeps its sizes and buffer, but is never uploaded.
TEST_F(TextureContext, PictureCutShortIsNotUploaded) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeFile(dir.file("cut.png"), truncatedPng());

    Texture texture(dir.file("cut.png").c_str());

    EXPECT_NE(texture.pixels, nullptr);
    EXPECT_EQ(texture.width, 16u);
    EXPECT_EQ(texture.glName, 0u);
    EXPECT_EQ(textureNamesRequested, 0);
}

TEST(TextureUpload, FailedPictureBindsTheDefaultTexture) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("p.png"), 4, 4, kRgb4x4);
    Texture good(dir.file("p.png").c_str());
    Texture missing(dir.file("absent.png").c_str());
    good.bind();

    missing.bind();

    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

// The rest of the process's address space plus `headroom` bytes, read from /proc.
rlim_t addressSpaceWith(rlim_t headroom) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "VmSize:") == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024 + headroom;
    return headroom;
}

size_t openFileCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

// Run in a child with its address space capped: exits 0 when the decode failed cleanly, else
// says what went wrong and exits 1.
// The child's own copy of the file is removed on the way out.
[[noreturn]] void decodeUnderMemoryLimit(const std::string& folder, const std::string& path) {
    constexpr rlim_t kHeadroom = rlim_t(256) << 20;
    const rlimit limit{addressSpaceWith(kHeadroom), addressSpaceWith(kHeadroom)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "setrlimit failed\n");
        std::exit(1);
    }
    void* volatile probe = std::malloc(size_t(1) << 30);
    if (probe != nullptr) {
        std::fprintf(stderr, "the limit does not hold: 1 GiB was granted\n");
        std::exit(1);
    }
    const size_t filesBefore = openFileCount();
    // Measured right around the decode: listing /proc/self/fd itself can leave a few hundred bytes
    // with the C++ library when run under ctest (208 seen), which is not the decoder's doing.
    const size_t heapBefore = mallinfo2().uordblks;
    bool ok = true;
    {
        Texture texture(path.c_str());
        if (texture.pixels != nullptr || texture.glName != 0 || texture.width != 0 ||
            texture.height != 0 || texture.bitsPerPixel != 0) {
            std::fprintf(stderr, "kept: pixels %p, name %u, %ux%u, %d bits\n",
                         static_cast<void*>(texture.pixels), texture.glName, texture.width,
                         texture.height, texture.bitsPerPixel);
            ok = false;
        }
    }
    // The file is closed and libpng's state released (the sanitizer build also counts leaks at
    // exit).
    const size_t heapAfter = mallinfo2().uordblks;
    if (heapAfter != heapBefore) {
        std::fprintf(stderr, "%zd bytes stayed allocated\n",
                     static_cast<ssize_t>(heapAfter) - static_cast<ssize_t>(heapBefore));
        ok = false;
    }
    if (openFileCount() != filesBefore) {
        std::fprintf(stderr, "the picture file stayed open\n");
        ok = false;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::exit(ok ? 0 : 1);
}

// A 69-byte file claiming 16384 x 65535 RGBA: its 4 GiB buffer is within what the decoder
// accepts, but not within what this machine grants the process. That is a failed decode like
// any other bad picture, never std::bad_alloc or an abort.
TEST(TextureMemory, PictureBeyondTheMemoryLimitIsAFailedDecode) {
    TempDir dir;
    const std::vector<uint8_t> file = headerOnlyPng(16384, 65535, PNG_COLOR_TYPE_RGB_ALPHA);
    writeFile(dir.file("big.png"), file);
    std::cout << "file of " << file.size() << " bytes" << std::endl;

    // The child is this program started afresh, so that AddressSanitizer (in the sanitizer
    // build) reads the environment below and lets an allocation fail the way malloc does,
    // instead of ending the process with its own out-of-memory report.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedVariable options("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                     ":allocator_may_return_null=1");
    EXPECT_EXIT(decodeUnderMemoryLimit(dir.path(), dir.file("big.png")), testing::ExitedWithCode(0),
                "");
}

} // namespace
