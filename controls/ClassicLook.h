// SPDX-License-Identifier: MIT
#pragma once
// What both windows share of the classic look: the greys, the faces that
// stand for the classic fonts, the screen's twips per pixel, and pictures and
// cursors taken from the resources.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace orv {

inline const QColor kGrey(192, 192, 192);      // &H00C0C0C0&, the windows' background
inline const QColor kDarkGrey(128, 128, 128);  // &H00808080&
inline const QColor kLightGrey(224, 224, 224); // &H00E0E0E0&

// Registers the pictures and cursors of assets/ (compiled into this static
// library) with the resource system; every window calls it before loading them.
void registerPictures();

// 1440 twips to the inch, rounded to the nearest integer, ties to even.
[[nodiscard]] int twipsPerPixel(qreal dpi);

// MS Sans Serif 8.25 pt is a narrow bitmap face. The desktop's default sans is
// too wide for a layout measured in twips for it; Liberation Sans at 8 pt
// keeps every caption inside its control.
[[nodiscard]] QFont systemFont();
// Arial, through its metric twin.
[[nodiscard]] QFont arialFont(qreal points, bool bold = false);

// A PNG picture of the resources, null when it is missing or not a PNG.
// Read by the program's own PNG reader: Qt's would first look through every
// image plugin it has, which costs the window's start a millisecond.
[[nodiscard]] QImage pictureOf(const QString &resource);
// A picture of the resources; a transparent one of the size when it is missing.
[[nodiscard]] QPixmap pictureOr(const QString &resource, QSize size);
// A cursor of the resources with its hot spot; the fallback shape when it is missing.
[[nodiscard]] QCursor cursorFrom(const QString &resource, int hotX, int hotY, Qt::CursorShape fallback);
// Gives a one-line label the largest font, from base down to smallestPoints
// by quarter points, in which its whole text fits its width.
void fitFontToWidth(QLabel *label, const QFont &base, qreal smallestPoints);

// The folder and drive lists' small pictures in the classic colours: a
// yellow folder, shut or open, and a grey drive with its green light. Drawn
// here, at one and two device pixels a pixel, rather than read from files.
[[nodiscard]] QIcon folderIcon(bool open);
[[nodiscard]] QIcon driveIcon();

// Background (and, when valid, text) colour of a control; opaque fills its background.
void setColours(QWidget *w, QColor back, QColor text = QColor(), bool opaque = true);

} // namespace orv
