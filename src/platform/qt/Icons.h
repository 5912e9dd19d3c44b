#pragma once

#include <QIcon>
#include <QPixmap>

namespace velloran {

// The program's icon: the main window, the read-size and the rescue settings dialogs.
QIcon programIcon();
// The about box's own window icon.
QIcon aboutWindowIcon();
// The 32 x 32 picture inside the about box.
QPixmap aboutPicture();

}  // namespace velloran
