#include "platform/gtk/icon_loader.hpp"

#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::TempDir;

// A PNG file of the given size, filled with one colour.
std::string png_file(const TempDir& dir, int width, int height) {
    GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(image.get(), 0xc6a0f6ff);
    std::string path = dir.file("icon-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    EXPECT_TRUE(gdk_pixbuf_save(image.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
}

struct SizeCase {
    int width, height;
    int expected_width, expected_height;
};

TEST(IconLoader, LargeImagesAreScaledDownKeepingTheirShapeAndSmallOnesKeepTheirSize) {
    const SizeCase cases[] = {
        {1024, 1024, 256, 256},
        {1024, 512, 256, 128},
        {300, 1200, 64, 256},
        {257, 100, 256, 99},
        {256, 256, 256, 256},
        {32, 32, 32, 32},
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto pixbuf = load_icon(Icon{png_file(dir, c.width, c.height)});
        ASSERT_TRUE(pixbuf) << c.width << "x" << c.height;
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), c.expected_width) << c.width << "x" << c.height;
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), c.expected_height) << c.width << "x" << c.height;
    }
}

TEST(IconLoader, MissingOrDamagedSourceGivesNoImage) {
    TempDir dir;
    const std::string damaged = dir.file("damaged.png");
    {
        FILE* f = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\x89PNG not really", f);
        std::fclose(f);
    }
    EXPECT_FALSE(load_icon(Icon{""}));
    EXPECT_FALSE(load_icon(Icon{dir.file("absent.png")}));
    EXPECT_FALSE(load_icon(Icon{damaged}));
}

}  // namespace
}  // namespace tolvarium::gtk
