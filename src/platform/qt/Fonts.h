#pragma once

#include <QFont>

namespace velloran {

// The windows were laid out for the Japanese desktop's proportional Gothic at 9 pt; IPAPGothic
// has the same metrics, so captions fit their places as intended.
QFont windowFont(const QFont& base);
// Fixed-pitch Gothic 9 pt for the counters, whose half-width digits line up under each other.
QFont gothicFont(const QFont& base);
// Proportional Gothic 8.25 pt.
QFont proportionalGothicFont(const QFont& base);

}  // namespace velloran
