#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSize>

#include <optional>
#include <string>

#include "model/RunTrace.h"
#include "platform/DriveSpeed.h"

class QPainter;

namespace velloran {

// A run drawn from its trace: the read speed over the bytes read, and below it the files as a
// strip in reading order, coloured by what their reads found. The colours keep their meaning in
// light and dark palettes; the rest follows the palette.
namespace runPicture {

QColor colourOf(RunTrace::Mark mark);
QColor readColour();

// The strip's part of a picture drawn into `area`.
QRectF stripArea(const QRectF& area);
// `kind`: the disc's, which the speeds are also told in.
void paint(QPainter& painter, const QRectF& area, const RunTrace::Snapshot& trace, DiscKind kind,
           const QPalette& palette);
// The picture at `size` (logical pixels) for a screen of `pixelRatio`.
QImage image(const RunTrace::Snapshot& trace, DiscKind kind, QSize size, const QPalette& palette,
             qreal pixelRatio = 1);
// What lies at `x` of a picture drawn into `area`: the file and the run's bytes the place covers
// within it ("D:\a.bin 0～2,047バイト目"); nullopt off the files.
std::optional<std::string> placeAt(const RunTrace::Snapshot& trace, const QRectF& area, qreal x);

}  // namespace runPicture
}  // namespace velloran
