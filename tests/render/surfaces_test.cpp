// The generated road picture: shoulders at both edges, solid edge lines, a dashed line
// between each pair of lanes, plain asphalt elsewhere; the two ground pictures; and the mipmap
// levels made from such a picture.
#include <gtest/gtest.h>

#include <vector>

#include "render/surface_textures.hpp"

namespace {

// Paint needs all three channels above 0.75, while grey needs red below 0.45, so no colour passes
// both and a mid-tone passes neither.
bool paint(engine::Color c) {
    return c.r > 0.75f && c.g > 0.75f && c.b > 0.75f;
}
// Green is not looked at: a dark red channel within 0.06 of blue is enough.
bool grey(engine::Color c) {
    return c.r < 0.45f && std::fabs(c.r - c.b) < 0.06f;
}

}  // namespace

TEST(RoadPicture, LinesAndAsphaltAcrossTheRoad) {
    const render::RoadLayout layout;
    const int across = 512, along = 256;
    render::Image img = render::makeRoadImage(across, along, layout);
    ASSERT_EQ(img.width, across);
    ASSERT_EQ(img.height, along);
    // Turns a fraction of the road's width into a pixel column. The clamp matters at v = 1, which
    // would give column 512, one past the last.
    auto x = [&](float v) { return std::clamp(static_cast<int>(v * across), 0, across - 1); };
    // The lanes share equally what the two shoulders leave, so the line after lane k lies at
    // shoulder + k * laneW.
    const float laneW = (1 - 2 * layout.shoulder) / static_cast<float>(layout.lanes);
    // The dash is expected to start at row 0 and fill the first dashFraction of the picture. The
    // two rows are the middles of the dash and of the gap: a fraction of 0.5 would give rows 64
    // and 192 of 256.
    const int dashRow = static_cast<int>(along * layout.dashFraction * 0.5f);
    const int gapRow =
        static_cast<int>(along * (layout.dashFraction + (1 - layout.dashFraction) * 0.5f));
    struct Case {
        const char* what;
        float v;
        int row;
        bool painted;
    };
    // The edge lines are sampled in the gap row, where only an unbroken line is painted. The first
    // lane line is sampled in both rows at the same column, so the two results differ only through
    // the dash pattern.
    const Case cases[] = {
        {"left shoulder", layout.shoulder * 0.5f, dashRow, false},
        {"left edge line", layout.shoulder + layout.edgeLine * 0.5f, gapRow, true},
        {"right edge line", 1 - layout.shoulder - layout.edgeLine * 0.5f, gapRow, true},
        {"right shoulder", 1 - layout.shoulder * 0.5f, gapRow, false},
        {"first lane line, dash", layout.shoulder + laneW, dashRow, true},
        {"first lane line, gap", layout.shoulder + laneW, gapRow, false},
        {"second lane line, dash", layout.shoulder + 2 * laneW, dashRow, true},
        {"middle of the first lane", layout.shoulder + laneW * 0.5f, dashRow, false},
        {"middle of the last lane", 1 - layout.shoulder - laneW * 0.5f, gapRow, false},
    };
    for (const Case& c : cases) {
        engine::Color px = img.color(x(c.v), c.row);
        EXPECT_EQ(paint(px), c.painted) << c.what << ": " << px.r << "," << px.g << "," << px.b;
        // Failing paint is not enough for asphalt, since a mid-tone or a strong colour fails it
        // too.
        if (!c.painted) {
            EXPECT_TRUE(grey(px)) << c.what;
        }
    }
    // Shoulders are darker than the lanes on average.
    float shoulder = 0, lane = 0;
    // Both sums take one pixel from each of the same 256 rows, so comparing them compares the
    // averages without a division.
    for (int y = 0; y < along; ++y) {
        shoulder += img.color(x(layout.shoulder * 0.4f), y).r;
        lane += img.color(x(layout.shoulder + laneW * 0.5f), y).r;
    }
    EXPECT_LT(shoulder, lane);
}

TEST(RoadPicture, GroundPicturesDifferByTheme) {
    render::Image grass = render::makeGroundImage(64, 0), sand = render::makeGroundImage(64, 1);
    // Channel sums over all 64x64 pixels; they are only compared with one another, so they stay
    // undivided.
    float g[3] = {}, s[3] = {};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            auto a = grass.color(x, y), b = sand.color(x, y);
            g[0] += a.r, g[1] += a.g, g[2] += a.b;
            s[0] += b.r, s[1] += b.g, s[2] += b.b;
        }
    EXPECT_GT(g[1], g[0]) << "grass is green";
    EXPECT_GT(s[0], s[2]) << "sand is warm";
    EXPECT_GT(s[0], g[0]);
}

TEST(MipLevels, HalveDownToOnePixel) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> sizes;  // after the base
    };
    // Each side is halved rounding down but stays at least 1: 5x3 gives 2x1, then 1x1. In the tall
    // picture the width reaches 1 first and stays there while the height goes from 2 to 1. A 1x1
    // picture has no level after the base.
    const Case cases[] = {
        {256,
         512,
         {{128, 256}, {64, 128}, {32, 64}, {16, 32}, {8, 16}, {4, 8}, {2, 4}, {1, 2}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<render::Image> levels = render::mipLevels(render::Image(c.w, c.h));
        // The base itself is level 0, hence one more level than listed sizes and the i + 1 below.
        // This has to be an ASSERT, because the loop indexes levels by the expected count.
        ASSERT_EQ(levels.size(), c.sizes.size() + 1) << c.w << "x" << c.h;
        EXPECT_EQ(levels[0].width, c.w);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(levels[i + 1].width, c.sizes[i].first)
                << c.w << "x" << c.h << " level " << i + 1;
            EXPECT_EQ(levels[i + 1].height, c.sizes[i].second)
                << c.w << "x" << c.h << " level " << i + 1;
            // Four bytes a pixel with no padding between rows.
            EXPECT_EQ(levels[i + 1].rgba.size(),
                      static_cast<size_t>(c.sizes[i].first) * c.sizes[i].second * 4);
        }
    }
}

TEST(MipLevels, EachPixelIsTheRoundedMeanOfTheFourAbove) {
    // 3x2: the left pair of columns makes the first pixel; the odd third column is repeated.
    render::Image base(3, 2);
    // Only the first two columns enter the sums expected below; the 10 and 30 of the third column
    // do not.
    const std::uint8_t values[2][3] = {{0, 255, 10}, {1, 255, 30}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = base.at(x, y);
            p[0] = values[y][x];
            // Green mirrors red, so the two channels test rounding in both directions: 511 / 4 =
            // 127.75 goes up to 128, and 509 / 4 = 127.25 goes down to 127.
            p[1] = 255 - values[y][x];
            p[2] = 7;
            p[3] = 255;
        }
    const std::vector<render::Image> levels = render::mipLevels(base);
    ASSERT_EQ(levels.size(), 2u);
    const std::uint8_t* p = levels[1].at(0, 0);
    EXPECT_EQ(p[0], 128);  // (0 + 255 + 1 + 255 + 2) / 4, rounded to nearest
    EXPECT_EQ(p[1], 127);  // (255 + 0 + 254 + 0 + 2) / 4
    EXPECT_EQ(p[2], 7);
    // The four alphas add up to 1020, so the sum needs more room than a byte for opaque pixels to
    // stay opaque.
    EXPECT_EQ(p[3], 255);
}
