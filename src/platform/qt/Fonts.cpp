/*
 * Makes a copy of the given font with a list of Japanese Gothic families and a point size. Qt uses
 * the first family in the list that is installed.
 */
#include "platform/qt/Fonts.h"

#include <QStringList>

namespace velloran {
namespace {

QFont withFamilies(const QFont& base, const QStringList& families, double points)
{
    QFont font(base);
    font.setFamilies(families);
    // A fractional size is needed for 8.25 pt, which setPointSize could not express.
    font.setPointSizeF(points);
    return font;
}

}  // namespace

QFont windowFont(const QFont& base)
{
    return withFamilies(base,
                        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                         QStringLiteral("Noto Sans CJK JP")},
                        9);
}

QFont gothicFont(const QFont& base)
{
    return withFamilies(base,
                        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                         QStringLiteral("Noto Sans Mono CJK JP")},
                        9);
}

QFont proportionalGothicFont(const QFont& base)
{
    return withFamilies(base, {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
                        8.25);
}

}  // namespace velloran
