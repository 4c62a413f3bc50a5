// The show's own files: every one the show opens exists and decodes as the show needs it.
#include "model/Model.h"
#include "model/ThreeDsReader.h"
#include "scene/Texture.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

struct PictureCase {
    const char* path;
    int32_t bitsPerPixel; // 0: either 24 or 32
    uint32_t width;       // 0: any power of two (the picture is an OpenGL texture)
    uint32_t height;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.path;
}

class ShowPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ShowPicture, DecodesAsTheShowNeedsIt) {
    const PictureCase& c = GetParam();
    // No OpenGL context here: the decode alone is checked, as the configuration window uses it.
    Texture picture(c.path);
    ASSERT_NE(picture.pixels, nullptr) << c.path << " is missing or does not decode";
    if (c.bitsPerPixel != 0)
        EXPECT_EQ(picture.bitsPerPixel, c.bitsPerPixel);
    else
        EXPECT_TRUE(picture.bitsPerPixel == 24 || picture.bitsPerPixel == 32)
            << "8-bit RGB or RGBA, got " << picture.bitsPerPixel << " bits a pixel";
    if (c.width != 0) {
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    } else {
        EXPECT_TRUE(isPowerOfTwo(picture.width)) << "width " << picture.width;
        EXPECT_TRUE(isPowerOfTwo(picture.height)) << "height " << picture.height;
    }
}

const PictureCase kPictures[] = {
    {"data/config.png", 24, 384, 288},
    {"data/checkbox_selected.png", 32, 15, 15},
    {"data/checkbox_unselected.png", 32, 15, 15},
    {"data/radio_button_selected.png", 32, 15, 15},
    {"data/radio_button_unselected.png", 32, 15, 15},
    {"data/loading.png", 0, 0, 0},
    {"data/white.png", 0, 0, 0},
    {"data/blue.png", 0, 0, 0},
    {"data/skybox1.png", 0, 0, 0},
    {"data/skybox2.png", 0, 0, 0},
    {"data/skybox3.png", 0, 0, 0},
    {"data/skybox4.png", 0, 0, 0},
    {"data/skybox5.png", 0, 0, 0},
    {"data/skybox6.png", 0, 0, 0},
    // Cards are drawn over the scene, so their backgrounds must be able to be transparent.
    {"data/glimmerwick.png", 32, 0, 0},
    {"data/presents.png", 32, 0, 0},
    {"data/tallow.png", 32, 0, 0},
    {"data/credit.png", 32, 0, 0},
    {"data/bah.png", 0, 0, 0},
    {"data/backback.png", 0, 0, 0},
    {"data/tingenmin.png", 0, 0, 0},
    {"data/sand.png", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Data, ShowPicture, ::testing::ValuesIn(kPictures));

// The widget pictures' corners show the window behind them.
TEST(ShowPictures, WidgetCornersAreTransparent) {
    for (const char* path :
         {"data/checkbox_selected.png", "data/checkbox_unselected.png",
          "data/radio_button_selected.png", "data/radio_button_unselected.png"}) {
        Texture picture(path);
        ASSERT_NE(picture.pixels, nullptr) << path;
        ASSERT_EQ(picture.bitsPerPixel, 32) << path;
        const uint32_t last = picture.width - 1;
        for (uint32_t x : {0u, last})
            for (uint32_t y : {0u, last})
                EXPECT_EQ(picture.pixels[(y * picture.width + x) * 4 + 3], 0)
                    << path << " corner " << x << "," << y;
    }
}

class ShowMesh : public ::testing::TestWithParam<const char*> {};

TEST_P(ShowMesh, ReadsWithinTheListsAndItsOwnVertices) {
    const char* path = GetParam();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    ASSERT_TRUE(file) << path << " is missing";
    std::unique_ptr<Model> model(new Model("/dev/null", "no-picture", 0, 0, 0));
    readThreeDs(file.get(), *model);
    EXPECT_GT(model->vertexCount, 2u);
    EXPECT_GT(model->faceCount, 0);
    EXPECT_LE(model->vertexCount, uint32_t(Model::kMaxListEntries));
    EXPECT_LE(model->faceCount, Model::kMaxListEntries);
    for (int32_t face = 0; face < model->faceCount; ++face)
        for (uint32_t corner : model->faces[face])
            ASSERT_LT(corner, model->vertexCount) << path << " face " << face;
}

INSTANTIATE_TEST_SUITE_P(Data, ShowMesh, ::testing::Values("data/medusa.3ds", "data/terrain.3ds"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Statue" : "Terrain");
                         });

TEST(ShowMusic, IsStereo44kOfAboutThirtySeconds) {
    OggVorbis_File stream;
    ASSERT_EQ(ov_fopen("data/music.ogg", &stream), 0) << "data/music.ogg is missing or not Vorbis";
    const vorbis_info* info = ov_info(&stream, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->channels, 2);
    const double seconds = ov_time_total(&stream, -1);
    // Long enough to play under the whole show, which ends 29 s after loading.
    EXPECT_GE(seconds, 29.0);
    EXPECT_LE(seconds, 32.0);
    ov_clear(&stream);
}

} // namespace
