/*
 * Draws a run's trace into a rectangle and maps a horizontal place back to what it shows. The
 * strip takes a fixed height at the bottom and the speed chart fills the space above it;
 * `stripArea` and `chartArea` derive both from the same constants, so `paint`, `image` and
 * `placeAt` agree on where each byte lies. `image` renders `paint` into an off-screen image, and
 * `placeAt` inverts the byte-to-x mapping of `xOf`.
 */
#include "platform/qt/RunPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "model/SpeedMeter.h"
#include "model/TextHelpers.h"

namespace velloran::runPicture {
namespace {

constexpr qreal Margin = 8;
constexpr qreal StripHeight = 28;
constexpr qreal Gap = 6;

// The chart runs from the top margin to `Gap` above the strip. In a 180-pixel-high area the strip
// starts at 180 - 8 - 28 = 144, so the chart is 144 - 6 - 8 = 130 high. In a short area the height
// is clamped to 0 rather than going negative.
QRectF chartArea(const QRectF& area)
{
    const QRectF strip = stripArea(area);
    return {area.left() + Margin, area.top() + Margin, area.width() - 2 * Margin,
            std::max<qreal>(0, strip.top() - Gap - area.top() - Margin)};
}

// Linear map from a byte offset to x: byte 512 of 1024 in a 464-wide rectangle lands 232 right of
// its left edge, and `total` maps to the right edge. Callers must make sure `total` is positive.
qreal xOf(const QRectF& where, std::int64_t byte, std::int64_t total)
{
    return where.left() + where.width() * static_cast<double>(byte) / static_cast<double>(total);
}

}  // namespace

// Fixed colours rather than palette roles. `Untried`, and any value not listed, is grey.
QColor colourOf(RunTrace::Mark mark)
{
    switch (mark) {
    case RunTrace::Mark::Slow: return {0xF5, 0xA6, 0x23};
    case RunTrace::Mark::Unreadable: return {0xD9, 0x30, 0x25};
    case RunTrace::Mark::Untried: break;
    }
    return {0x9E, 0x9E, 0x9E};
}

QColor readColour() { return {0x3B, 0xA5, 0x5C}; }

QRectF stripArea(const QRectF& area)
{
    return {area.left() + Margin, area.bottom() - Margin - StripHeight, area.width() - 2 * Margin,
            StripHeight};
}

void paint(QPainter& painter, const QRectF& area, const RunTrace::Snapshot& trace, DiscKind kind,
           const QPalette& palette)
{
    painter.fillRect(area, palette.color(QPalette::Base));
    const QRectF strip = stripArea(area);
    const QRectF chart = chartArea(area);
    // Without a total there is nothing to scale by, so only an all-grey strip is drawn and no
    // chart.
    if (trace.total <= 0) {
        painter.fillRect(strip, colourOf(RunTrace::Mark::Untried));
        return;
    }

    // The strip: what has had its turn is read unless marked; the rest is untried. A mark is at
    // least one pixel wide, so that one bad block of a whole disc still shows.
    const qreal reached = xOf(strip, trace.reached, trace.total);
    painter.fillRect(QRectF(strip.left(), strip.top(), reached - strip.left(), strip.height()),
                     readColour());
    painter.fillRect(QRectF(reached, strip.top(), strip.right() - reached, strip.height()),
                     colourOf(RunTrace::Mark::Untried));
    // Unreadable over slow: the worse finding wins where they meet in one pixel.
    for (const RunTrace::Mark mark :
         {RunTrace::Mark::Untried, RunTrace::Mark::Slow, RunTrace::Mark::Unreadable})
        for (const RunTrace::Range& range : trace.ranges) {
            if (range.mark != mark)
                continue;
            const qreal left = xOf(strip, range.first, trace.total);
            // `last` is inclusive, so the range ends at the x of `last + 1`.
            const qreal right = xOf(strip, range.last + 1, trace.total);
            painter.fillRect(
                QRectF(left, strip.top(), std::max<qreal>(right - left, 1), strip.height()),
                colourOf(mark));
        }
    // The files' borders, where they are far enough apart to tell.
    QPen border(palette.color(QPalette::Base));
    border.setWidthF(1);
    painter.setPen(border);
    qreal last = strip.left();
    for (const RunTrace::File& file : trace.files) {
        const qreal x = xOf(strip, file.start, trace.total);
        // A border is drawn only if it lies at least 4 pixels right of the last border drawn and
        // not on the strip's left edge. Skipped files therefore do not move the reference point,
        // and a run of tiny files gives evenly spaced lines rather than a solid block.
        if (x - last >= 4 && x > strip.left()) {
            painter.drawLine(QPointF(x, strip.top()), QPointF(x, strip.bottom()));
            last = x;
        }
    }

    // The speed over the bytes read.
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawLine(chart.bottomLeft(), chart.bottomRight());
    // The fastest sample is placed at the chart's top and the others scale linearly below it.
    double fastest = 0;
    for (const RunTrace::Speed& speed : trace.speeds)
        fastest = std::max(fastest, speed.bytesPerSecond);
    // With no samples, or only zero speeds, the chart stays as its baseline; this also avoids
    // dividing by zero.
    if (fastest <= 0 || chart.height() <= 0)
        return;
    QPainterPath curve;
    for (const RunTrace::Speed& speed : trace.speeds) {
        const QPointF point(xOf(chart, speed.position, trace.total),
                            chart.bottom() - chart.height() * speed.bytesPerSecond / fastest);
        // The first sample starts the path; each later sample extends it, in the order the samples
        // are stored.
        if (curve.elementCount() == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    // Antialiasing is switched on only for the curve, so that the fills, lines and text stay on
    // whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen line(palette.color(QPalette::Highlight));
    line.setWidthF(1.5);
    painter.setPen(line);
    painter.drawPath(curve);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette.color(QPalette::Text));
    // The only figure on the chart is its top value, the fastest speed, given in the disc kind's
    // terms.
    painter.drawText(chart.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(speedText(fastest, kind)));
}

QImage image(const RunTrace::Snapshot& trace, DiscKind kind, QSize size, const QPalette& palette,
             qreal pixelRatio)
{
    // The image has physical pixels, `size` × `pixelRatio`. The device pixel ratio lets `paint`
    // work in logical coordinates. `paint` fills the whole area with the Base colour first, so the
    // image's uninitialised content never shows.
    QImage out(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(pixelRatio);
    QPainter painter(&out);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), trace, kind, palette);
    return out;
}

// Only x is checked against the strip, so a place above the strip in the chart still maps to a
// file. `files` must be sorted by `start` for `upper_bound`.
std::optional<std::string> placeAt(const RunTrace::Snapshot& trace, const QRectF& area, qreal x)
{
    const QRectF strip = stripArea(area);
    if (trace.total <= 0 || x < strip.left() || x >= strip.right())
        return std::nullopt;
    const auto byteAt = [&](qreal at) {
        return static_cast<std::int64_t>((at - strip.left()) / strip.width() *
                                         static_cast<double>(trace.total));
    };
    const std::int64_t byte = byteAt(x);
    const auto file =
        std::upper_bound(trace.files.begin(), trace.files.end(), byte,
                         [](std::int64_t b, const RunTrace::File& f) { return b < f.start; });
    // `upper_bound` finds the first file starting after the byte, and its predecessor is the last
    // file starting at or before it. A byte before the first file, in a gap after a file's end, or
    // in a file without a path gives nothing.
    if (file == trace.files.begin())
        return std::nullopt;
    const RunTrace::File& found = *std::prev(file);
    if (byte >= found.start + found.size || !found.path)
        return std::nullopt;
    // The bytes of the file under this pixel.
    const std::int64_t first = std::max(byteAt(std::floor(x)), found.start) - found.start;
    const std::int64_t last =
        std::min(byteAt(std::floor(x) + 1) - 1, found.start + found.size - 1) - found.start;
    return *found.path + " " + withThousandsSeparators(first) + "～" +
           withThousandsSeparators(std::max(first, last)) + "バイト目";
}

}  // namespace velloran::runPicture
