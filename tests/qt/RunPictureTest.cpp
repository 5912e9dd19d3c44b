/*
 * Tests runPicture's drawing functions and RunPictureWindow against a recorded run. The fixture
 * builds a FakeApp with four 8,192-byte files and advances a fake clock on each file operation. It
 * runs a check with 2,048-byte blocks and has a window take the form's run trace. Most tests map
 * byte positions of the 32,768-byte run to points on the strip. They compare pixel colours there
 * with the colours expected for each kind of place. The pictures checked are drawn at the saved
 * size, saved as a PNG, and drawn at double scale in a dark palette. Other tests check placeAt's
 * description of a point, the speed curve and the window's speed caption.
 */
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "fakes/FakeApp.h"
#include "fakes/FakeClock.h"
#include "platform/qt/RunPicture.h"
#include "platform/qt/RunPictureWindow.h"

using namespace velloran;
using namespace velloran::fakes;
using namespace std::chrono_literals;

namespace {

// A recorded run of four files of 8,192 bytes read 2,048 at a time: a.bin reads well, slow.bin
// takes 3 s over its second block, bad.bin fails its third block, c.bin reads well.
struct RecordedRun : ::testing::Test {
    FakeApp app;
    std::unique_ptr<RunPictureWindow> window;

    void SetUp() override
    {
        app.files.addDrive('D', DriveType::Optical);
        for (const char* name : {"D:\\a.bin", "D:\\slow.bin", "D:\\bad.bin", "D:\\c.bin"})
            app.files.addFile(name, 8192);
        // Bytes 4,096 to 6,143 are the third 2,048-byte block of bad.bin; reads there fail with
        // code 5.
        app.files.failRead("D:\\bad.bin", 4096, 6143, 5);
        app.files.beforeOp = [this](const std::string& op) {
            // Every operation takes 100 ms on the fake clock, except the one read named here,
            // which takes 3 s and so becomes the slow block.
            app.clock.advance(op == "read D:\\slow.bin 2048 2048" ? 3000ms : 100ms);
        };
        app.form.start();
        // Set after start() and before startCheck(), so the check reads in 2,048-byte blocks.
        app.settings.blockSize = 2048;
        app.form.startCheck();
        // The window's second provider returns null: there is no live read to watch, only the
        // recorded trace.
        window = std::make_unique<RunPictureWindow>([this] { return app.form.runTrace(); },
                                                    [] { return nullptr; });
        window->refresh();
    }

    // Where the strip shows byte `byte` of the run (32,768 bytes) in a picture of SavedSize.
    static QPoint stripPoint(std::int64_t byte)
    {
        // Maps a byte linearly across the strip's width, at its vertical centre. For example, byte
        // 16,384 lands halfway across.
        const QRectF strip =
            runPicture::stripArea(QRectF(QPointF(0, 0), QSizeF(RunPictureWindow::SavedSize)));
        return {static_cast<int>(strip.left() + strip.width() * static_cast<double>(byte) / 32768),
                static_cast<int>(strip.center().y())};
    }
    // The run's bytes to look at, the middle of each kind of place, and what it must show.
    struct Place {
        const char* what;
        std::int64_t byte;
        QColor colour;
    };
    // Each byte is the middle of a block. Slow.bin's slow block covers 2,048 to 4,095 of the file,
    // centred on 3,072. Bad.bin's failed block covers 4,096 to 6,143, centred on 5,120. Its
    // untried block after that is centred on 7,168.
    static std::vector<Place> places()
    {
        return {
            {"a.bin, read", 4096, runPicture::readColour()},
            {"slow.bin's slow block", 8192 + 3072, runPicture::colourOf(RunTrace::Mark::Slow)},
            {"slow.bin after it", 8192 + 6144, runPicture::readColour()},
            {"bad.bin's failed block", 16384 + 5120,
             runPicture::colourOf(RunTrace::Mark::Unreadable)},
            {"bad.bin after it", 16384 + 7168, runPicture::colourOf(RunTrace::Mark::Untried)},
            {"c.bin, read", 24576 + 4096, runPicture::readColour()},
        };
    }
};

}  // namespace

TEST_F(RecordedRun, TheStripColoursEachPlaceByWhatItsReadsFound)
{
    const QImage image = runPicture::image(window->snapshot(), DiscKind::Unknown,
                                           RunPictureWindow::SavedSize, QPalette());
    for (const Place& place : places())
        EXPECT_EQ(image.pixelColor(stripPoint(place.byte)), place.colour) << place.what;
}

TEST_F(RecordedRun, TheSavedPngHasItsSizeAndTheSamePixels)
{
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("run.png"));
    ASSERT_TRUE(window->savePng(file));
    const QImage saved(file, "PNG");
    ASSERT_EQ(saved.size(), RunPictureWindow::SavedSize);
    for (const Place& place : places())
        EXPECT_EQ(saved.pixelColor(stripPoint(place.byte)), place.colour) << place.what;
    // Saving into a folder that does not exist reports failure instead of writing.
    EXPECT_FALSE(window->savePng(folder.filePath(QStringLiteral("missing/run.png"))));
}

TEST_F(RecordedRun, SharpOnHighDensityScreensAndTheSameInADarkPalette)
{
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, Qt::white);
    const QImage sharp = runPicture::image(window->snapshot(), DiscKind::Unknown,
                                           RunPictureWindow::SavedSize, dark, 2);
    EXPECT_EQ(sharp.size(), RunPictureWindow::SavedSize * 2);
    for (const Place& place : places())
        EXPECT_EQ(sharp.pixelColor(stripPoint(place.byte) * 2), place.colour) << place.what;
    // A point near the corner shows the palette's Base colour as the background.
    EXPECT_EQ(sharp.pixelColor(2, 2), QColor(0x20, 0x20, 0x20));
}

TEST_F(RecordedRun, APlaceNamesItsFileAndBytes)
{
    const QRectF area(QPointF(0, 0), QSizeF(RunPictureWindow::SavedSize));
    const auto at = [&](std::int64_t byte) {
        // Adding 0.5 aims at the middle of the pixel column, not at its edge.
        return runPicture::placeAt(window->snapshot(), area, stripPoint(byte).x() + 0.5)
            .value_or("-");
    };
    // One pixel is 32,768 / 944 bytes: about 35 bytes from 3,072 of slow.bin.
    const std::string slow = at(8192 + 3072);
    EXPECT_TRUE(slow.starts_with("D:\\slow.bin 3,0")) << slow;
    EXPECT_TRUE(slow.ends_with("バイト目")) << slow;
    EXPECT_TRUE(at(16384 + 5120).starts_with("D:\\bad.bin 5,1")) << at(16384 + 5120);
    // x = 2 lies outside the strip, so no place is named.
    EXPECT_EQ(runPicture::placeAt(window->snapshot(), area, 2), std::nullopt);
}

TEST_F(RecordedRun, TheSpeedCurveRisesAboveTheStrip)
{
    // Fast reads everywhere but the slow block: the curve reaches the chart's top somewhere.
    const RunTrace::Snapshot& trace = window->snapshot();
    ASSERT_GE(trace.speeds.size(), 2u);
    const QImage image =
        runPicture::image(trace, DiscKind::Unknown, RunPictureWindow::SavedSize, QPalette());
    const QColor curve = QPalette().color(QPalette::Highlight);
    const auto near = [&](QColor c) {
        return std::abs(c.red() - curve.red()) + std::abs(c.green() - curve.green()) +
                   std::abs(c.blue() - curve.blue()) <
               60;
    };
    int curvePixels = 0;
    // Only rows ending 20 pixels above the strip's centre line are scanned, so pixels counted
    // there belong to the chart above the strip.
    for (int y = 0; y < stripPoint(0).y() - 20; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y)))
                ++curvePixels;
    EXPECT_GT(curvePixels, 50);
}

// The speed above the picture: in MB/s, and as multiples once the drive has told the disc's kind.
TEST(RunPictureSpeed, TellsTheMultiplesOfTheDiscsKind)
{
    FakeClock clock;
    ReadWatch reads{clock};
    // 2,770,000 bytes read in one second give 2.77 MB/s. Against the usual 1x rates, that is 18.0x
    // for CD and 2.0x for DVD.
    reads.setTotal(10'000'000);
    reads.startFile(std::make_shared<const std::string>("D:\\a.bin"), 0, 10'000'000);
    reads.startRead(0);
    clock.advance(1s);
    reads.endRead(2'770'000);
    RunPictureWindow window([] { return nullptr; }, [&reads] { return &reads; });
    auto* caption = window.findChild<QLabel*>(QStringLiteral("speedLabel"));
    ASSERT_NE(caption, nullptr);
    const struct {
        DiscKind kind;
        const char* caption;
    } cases[] = {
        {DiscKind::Unknown, "平均 2.77 MB/s"},
        {DiscKind::Cd, "平均 2.77 MB/s (18.0x CD)"},
        {DiscKind::Dvd, "平均 2.77 MB/s (2.0x DVD)"},
    };
    for (const auto& c : cases) {
        window.setDiscKind(c.kind);
        // The caption shows the disc kind only after a refresh.
        window.refresh();
        EXPECT_EQ(caption->text().toStdString(), c.caption);
    }
}
