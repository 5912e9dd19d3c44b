#include "platform/qt/Icons.h"

// The icons are compiled into this static library; naming the resource links it into every
// program that shows a window.
static void loadIconResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(velloran);
        return true;
    }();
    (void)loaded;
}

namespace velloran {

QIcon programIcon()
{
    loadIconResources();
    return QIcon(QStringLiteral(":/icons/velloran.xpm"));
}

QIcon aboutWindowIcon()
{
    loadIconResources();
    return QIcon(QStringLiteral(":/icons/about.xpm"));
}

QPixmap aboutPicture()
{
    loadIconResources();
    return QPixmap(QStringLiteral(":/icons/aboutpicture.xpm"));
}

}  // namespace velloran
