// The program's own pictures, drawn in code: tool-bar icons, the chart panel's button glyphs,
// the program icon and the splash picture.
//
// Conventions:
//  - Every picture is vector drawing, rendered on demand at the requested size times the
//    device-pixel ratio, so icons stay sharp on high-density screens; no image files are shipped.
//  - Icons come with a normal, a disabled (grey, faded) and an active look; disabled tool
//    buttons therefore look disabled whatever the widget style does.
//  - Names are lower-case words: the tool-bar commands "new", "open", "close", "save", "cut",
//    "copy", "paste", "cell", "atoms", "direction", "symmetry", "controls", "go", "scan",
//    "graph", "cascade", "tilehorizontal", "tilevertical", and the chart buttons "dragchart",
//    "zoom", "print", "closegraph", "help", "resetzoom", "export". An unknown name gives a null icon.
#ifndef GIROVAN_SHELL_ARTWORK_H
#define GIROVAN_SHELL_ARTWORK_H

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace girovan {

// The icon of a tool-bar command or chart button (see the list of names above).
QIcon ToolIcon(const QString& name);

// Every name ToolIcon knows, tool-bar commands first, in tool-bar order.
QStringList ToolIconNames();

// The splash picture: a shaded quartz-like crystal through which a ray of light passes with its
// plane of polarisation turned, and the name "GIROVAN". `size` is in device-independent pixels;
// the pixmap is rendered at the primary screen's device-pixel ratio (at least 1).
QPixmap SplashPicture(QSize size);

// The program icon (window icon, About box): the crystal and its ray on a round badge.
QIcon ProgramIcon();

}  // namespace girovan

#endif
