/*
 * Draws views in a headless application and checks the pixels of the captured frame. The tests add
 * labels, images, scroll views or plain views to the fixture's white screen, so whatever isn't
 * white was drawn by them. Some point the application at a temporary font or resource folder
 * first, to control which files it finds. The preload test instead drives an ImageLibrary of its
 * own with a separate software renderer.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HeadlessFixture.h"
#include "platform/FontLibrary.h"
#include "platform/ImageLibrary.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"

namespace pucklane {
namespace {

// Pixels are packed with red in the top byte and alpha in the lowest, so 0xFF0000FF further down
// is opaque red.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// The bounds start inside out, so the first pixel found sets both ends. With no ink they stay at 1
// << 30 and -1, and a lone check such as minX >= 20 would pass; the count has to be checked too.
struct Ink {
    int count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// The pixels of a rectangle that aren't white, and where they lie.
Ink inkIn(const Screenshot& shot, int x, int y, int w, int h) {
    Ink ink;
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            // A rectangle of one pixel turns the count into a yes or no for that pixel.
            if (shot.countDiffering(col, row, 1, 1, kWhite, 8) > 0) {
                ++ink.count;
                ink.minX = std::min(ink.minX, col);
                ink.maxX = std::max(ink.maxX, col);
                ink.minY = std::min(ink.minY, row);
                ink.maxY = std::max(ink.maxY, row);
            }
        }
    }
    return ink;
}

class DrawingTest : public HeadlessFixture {
  protected:
    // The screen takes ownership; the returned pointer is for changing the label later and is good
    // only while the label lives.
    Label* label(const Rect& frame, const std::string& text, Font font,
                 TextAlignment alignment = TextAlignment::Left) {
        auto l = std::make_unique<Label>(frame, text);
        l->setFont(font);
        l->setTextAlignment(alignment);
        return screen->addSubview(std::move(l));
    }
    // Named after the running test, so tests don't share files. It empties the folder on each
    // call, so a second call in the same test would delete what was written after the first.
    std::filesystem::path tempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto dir = std::filesystem::path(::testing::TempDir()) / "pucklane-platform" / info->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }
};

TEST_F(DrawingTest, LabelsDrawTheirTextWithTheFontsFound) {
    label(Rect(20, 20, 280, 30), "SCORES", Font::boldSystem(20));
    const Screenshot shot = app->captureFrame();
    ASSERT_EQ(shot.width(), 320);
    ASSERT_EQ(shot.height(), 460);
    const Ink ink = inkIn(shot, 0, 0, 320, 460);
    EXPECT_GT(ink.count, 100);
    EXPECT_GE(ink.minX, 20);
    EXPECT_GE(ink.minY, 20);
    EXPECT_LT(ink.maxY, 50);
}

TEST_F(DrawingTest, UnreadableFontFilesDrawNothingUntilTheFolderHasFontsAgain) {
    const std::string fonts = app->fontDirectory();
    // Measured before the folder changes, which gives the text a chance to be cached: a width kept
    // from the old fonts would make the zero checks below fail.
    const float width = app->textWidth("SCORES", Font::boldSystem(20));
    ASSERT_GT(width, 0.0f);
    // An empty plain face and a bold one that isn't a font.
    const auto dir = tempDir();
    // Opening the stream creates the file; nothing is written, so it stays at zero bytes.
    std::ofstream(dir / FontLibrary::kPlainFile).flush();
    std::ofstream(dir / FontLibrary::kBoldFile) << std::string(4096, 'x');
    app->setFontDirectory(dir.string());
    EXPECT_EQ(app->textWidth("SCORES", Font::boldSystem(20)), 0.0f);
    EXPECT_EQ(app->textWidth("SCORES", Font::system(20)), 0.0f);
    label(Rect(20, 20, 280, 30), "SCORES", Font::boldSystem(20));
    label(Rect(20, 60, 280, 30), "SCORES", Font::system(20));
    EXPECT_EQ(inkIn(app->captureFrame(), 0, 0, 320, 460).count, 0);
    // Back in the real folder, the same text at the same size as before.
    app->setFontDirectory(fonts);
    // Exact equality is meant: the same font file at the same size must measure the same, and the
    // failed load must not be remembered.
    EXPECT_EQ(app->textWidth("SCORES", Font::boldSystem(20)), width);
    // The labels added while the fonts were unreadable are still on the screen and now draw
    // without being touched.
    EXPECT_GT(inkIn(app->captureFrame(), 0, 0, 320, 460).count, 100);
}

TEST_F(DrawingTest, AlignmentPlacesTheLineInTheFrame) {
    label(Rect(20, 100, 280, 30), "12", Font::boldSystem(20), TextAlignment::Left);
    label(Rect(20, 140, 280, 30), "12", Font::boldSystem(20), TextAlignment::Center);
    label(Rect(20, 180, 280, 30), "12", Font::boldSystem(20), TextAlignment::Right);
    const Screenshot shot = app->captureFrame();
    // The bands take the full width of the screen, so text that strays sideways out of its frame
    // is still measured.
    const Ink left = inkIn(shot, 0, 100, 320, 30);
    const Ink centre = inkIn(shot, 0, 140, 320, 30);
    const Ink right = inkIn(shot, 0, 180, 320, 30);
    EXPECT_LE(left.minX, 24);
    // The frame runs from x = 20 to 300, so its middle is 160.
    EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, 160.0, 3.0);
    EXPECT_GE(right.maxX, 295);
    EXPECT_LE(right.maxX, 300);
    // Same text, same width, wherever it is put.
    EXPECT_NEAR(left.maxX - left.minX, right.maxX - right.minX, 1);
}

TEST_F(DrawingTest, BoldIsHeavierAndColourIsKept) {
    label(Rect(20, 100, 280, 30), "Friction", Font::system(16));
    Label* bold = label(Rect(20, 140, 280, 30), "Friction", Font::boldSystem(16));
    bold->setTextColor({0.9f, 0.1f, 0.1f, 1.0f});
    const Screenshot shot = app->captureFrame();
    EXPECT_GT(inkIn(shot, 0, 140, 320, 30).count, inkIn(shot, 0, 100, 320, 30).count);
    int reddish = 0;
    for (int x = 20; x < 300; ++x) {
        for (int y = 140; y < 170; ++y) {
            const Color c = shot.color(x, y);
            // Picks pixels that are mostly text. The label's green is 0.1 on white, so a half
            // covered edge pixel has 0.5 * 0.1 + 0.5 * 1 = 0.55 and is passed over.
            if (c.g < 0.5f) {
                EXPECT_GT(c.r, c.g);
                ++reddish;
            }
        }
    }
    EXPECT_GT(reddish, 20);
}

TEST_F(DrawingTest, TextIsDrawnAtThePixelScale) {
    const std::unique_ptr<Application> sharp = test::makeHeadlessApplication(2.0f);
    ASSERT_TRUE(sharp->isReady());
    // Both applications get the same tree, so the pixel scale is the only difference between the
    // two frames. In the fixture's application the new root lies over the screen already there.
    for (Application* a : {app.get(), sharp.get()}) {
        auto root = std::make_unique<View>(Rect({0, 0}, Application::kAreaSize));
        root->setBackgroundColor(Color::white());
        auto l = std::make_unique<Label>(Rect(20, 20, 280, 40), "Bumpers");
        l->setFont(Font::system(20));
        root->addSubview(std::move(l));
        a->window().addSubview(std::move(root));
    }
    const Screenshot one = app->captureFrame();
    const Screenshot two = sharp->captureFrame();
    ASSERT_EQ(two.width(), 640);
    const Ink a = inkIn(one, 0, 0, 320, 460);
    const Ink b = inkIn(two, 0, 0, 640, 920);
    // Twice the pixels each way: the glyphs were rasterised at that size,
    // not scaled up from the small ones.
    EXPECT_NEAR(double(b.maxX - b.minX), 2.0 * (a.maxX - a.minX), 4.0);
    // Doubling both directions gives about four times the ink; three leaves room for soft glyph
    // edges, which don't grow in the same proportion.
    EXPECT_GT(b.count, 3 * a.count);
}

TEST_F(DrawingTest, ImageViewsStretchTheirImageAndAMissingOneDrawsNothing) {
    const auto dir = tempDir();
    // A 2 x 2 red picture, written by the toolkit itself, in the resources
    // folder and once more just outside it.
    const Screenshot red(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FF));
    std::filesystem::create_directories(dir / "resources");
    ASSERT_TRUE(red.savePng((dir / "resources" / "red.png").string()));
    ASSERT_TRUE(red.savePng((dir / "red.png").string()));
    app->setResourceDirectory((dir / "resources").string());
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 10, 100, 50), "red.png"));
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 100, 100, 50), "missing.png"));
    // This file does exist, so a blank result means that the path out of the resource folder was
    // refused, not that the file was missing.
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 200, 100, 50), "../red.png"));
    const Screenshot shot = app->captureFrame();
    EXPECT_EQ(shot.countDiffering(10, 10, 100, 50, 0xFF0000FF, 4), 0);
    // The first image ends above row 60, so this area holds only the two images that must not
    // draw.
    EXPECT_EQ(shot.countDiffering(0, 60, 320, 400, kWhite), 0);
}

TEST_F(DrawingTest, AnImageDrawnBeyondItsPixelsUsesItsLargerSource) {
    // A 4-pixel red image with a 40-pixel green larger source.
    const auto dir = tempDir();
    const Screenshot small(4, 4, std::vector<std::uint32_t>(16, 0xFF0000FF));
    const Screenshot large(40, 40, std::vector<std::uint32_t>(1600, 0x00FF00FF));
    ASSERT_TRUE(small.savePng((dir / "dot.png").string()));
    ASSERT_TRUE(large.savePng((dir / "dot-large.png").string()));
    app->setResourceDirectory(dir.string());
    // Red or green tells which file was used: at scale 1 this view covers 4 pixels, as many as the
    // image has, and stays red. The next one covers 20, more than the image's 4, and turns green.
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 10, 4, 4), "dot.png"));
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 30, 20, 20), "dot.png"));
    // No larger source: the image itself, stretched.
    ASSERT_TRUE(small.savePng((dir / "plain.png").string()));
    screen->addSubview(std::make_unique<ImageView>(Rect(10, 60, 20, 20), "plain.png"));
    const Screenshot shot = app->captureFrame();
    EXPECT_EQ(shot.countDiffering(10, 10, 4, 4, 0xFF0000FF, 4), 0);
    EXPECT_EQ(shot.countDiffering(10, 30, 20, 20, 0x00FF00FF, 4), 0);
    EXPECT_EQ(shot.countDiffering(10, 60, 20, 20, 0xFF0000FF, 4), 0);
    // The suffix goes before the last dot only, and at the end of a name that has none.
    EXPECT_EQ(ImageLibrary::largeVariant("a.b.png"), "a.b-large.png");
    EXPECT_EQ(ImageLibrary::largeVariant("plain"), "plain-large");
}

TEST_F(DrawingTest, PreloadDecodesThePngsAndJpegsOfTheFolderAhead) {
    const auto dir = tempDir();
    const Screenshot red(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FF));
    ASSERT_TRUE(red.savePng((dir / "red.png").string()));
    // The folder and name are joined without a separator, so resourceDirectory() has to end in
    // one.
    std::filesystem::copy_file(app->resourceDirectory() + "wood.jpg", dir / "wood.jpg");
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    {
        // The inner scope ends the library's life before the renderer is destroyed.
        ImageLibrary images;
        images.setDirectory(dir.string());
        images.preloadAll();
        ASSERT_NE(images.texture(renderer, "red.png"), nullptr);  // waits for the preload
        // Gone from the folder, the images are still had: they were decoded.
        std::filesystem::remove(dir / "wood.jpg");
        std::filesystem::remove(dir / "red.png");
        EXPECT_NE(images.texture(renderer, "wood.jpg"), nullptr);
        // The textures belong to the renderer below, so they are given up while it still exists.
        images.releaseTextures();
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

TEST_F(DrawingTest, BackgroundsBlendByAlphaAndChildrenDrawOverTheirParent) {
    auto* half = screen->addSubview(std::make_unique<View>(Rect(0, 0, 100, 100)));
    // Half blue over white leaves red at 0.5 * 0 + 0.5 * 1 = 0.5 and blue at 1.
    half->setBackgroundColor(Color::blue().withAlpha(0.5f));
    // Group alpha carries down to children; a child may draw past its parent.
    auto* faded = screen->addSubview(std::make_unique<View>(Rect(200, 0, 20, 20)));
    faded->setAlpha(0.5f);
    // Placed relative to its parent, the child covers x 210 to 259 and y 10 to 59, while the
    // parent ends at x 219 and y 19. The sample at 250, 50 is therefore the child alone, and black
    // at the parent's 0.5 over white gives grey.
    auto* child = faded->addSubview(std::make_unique<View>(Rect(10, 10, 50, 50)));
    child->setBackgroundColor(Color::black());
    auto* hidden = screen->addSubview(std::make_unique<View>(Rect(0, 300, 50, 50)));
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);

    const Screenshot shot = app->captureFrame();
    const Color c = shot.color(50, 50);
    EXPECT_NEAR(c.r, 0.5f, 0.02f);
    EXPECT_NEAR(c.b, 1.0f, 0.01f);
    const Color grey = shot.color(250, 50);  // outside faded's own frame
    EXPECT_NEAR(grey.r, 0.5f, 0.02f);
    EXPECT_EQ(shot.countDiffering(0, 300, 50, 50, kWhite), 0);
}

TEST_F(DrawingTest, ScrollViewsClipEvenToNothing) {
    auto* scroll = screen->addSubview(std::make_unique<ScrollView>(Rect(0, 100, 320, 100)));
    auto* tall = scroll->addSubview(std::make_unique<View>(Rect(0, 0, 320, 400)));
    tall->setBackgroundColor(Color::black());
    // The offset moves the content up by 50, so unclipped it would cover rows 50 to 449. The white
    // checks above row 100 and from row 200 down thus fail if clipping stops.
    scroll->setContentOffset({0, 50});
    Screenshot shot = app->captureFrame();
    EXPECT_EQ(shot.countDiffering(0, 100, 320, 100, 0x000000FF), 0);
    EXPECT_EQ(shot.countDiffering(0, 0, 320, 100, kWhite), 0);
    EXPECT_EQ(shot.countDiffering(0, 200, 320, 260, kWhite), 0);

    // A scroll view of no height shows nothing of its content.
    scroll->setFrame(Rect(0, 100, 320, 0));
    shot = app->captureFrame();
    EXPECT_EQ(shot.countDiffering(0, 0, 320, 460, kWhite), 0);
}

TEST_F(DrawingTest, AlertPanelHasALightRimOverTheDarkPanel) {
    const Alert::Id id = app->showAlert("Round over", "Blue scores 3", {"OK"});
    const Rect panel = app->alert(id)->panelFrame();
    const Screenshot shot = app->captureFrame();
    const int y = int(panel.midY());
    // One pixel in from the panel's left edge lies on the rim, and six pixels in lies past it.
    const Color rim = shot.color(int(panel.minX()) + 1, y);
    const Color inside = shot.color(int(panel.minX()) + 6, y);
    EXPECT_GT(rim.r, 0.6f);
    EXPECT_LT(inside.r, 0.4f);
    // Translucent: the white screen shows through the panel a little.
    EXPECT_GT(inside.r, 0.06f);
}

TEST_F(DrawingTest, ScreenshotIsSavedAsPng) {
    label(Rect(20, 20, 280, 30), "Play to", Font::boldSystem(16));
    const auto path = tempDir() / "shot.png";
    ASSERT_TRUE(app->captureFrame().savePng(path.string()));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with the byte 0x89 followed by these three letters. If the read falls
    // short, the zeroed buffer makes the comparison fail.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(path), 100u);
}

}  // namespace
}  // namespace pucklane
