// Renders a widget offscreen into a PNG, stable from run to run, for view tests.
//
//   #include "ViewSnapshot/ViewSnapshot.h"     (link vantel_view_snapshot)
//   ViewSnapshot::pinFont();                   // once, before the widgets are built
//   auto* view = new VantelEmptyState(...);
//   QString png = ViewSnapshot::save(*view, "empty-state-light", QSize(480, 360));
//
// pinFont() registers DejaVu Sans from the fonts-dejavu-core package and makes it the
// application font at 13 pixels, so every text (the kit's fonts take the application
// font's family) is drawn with the same glyphs on every machine. save() gives the
// widget the size (or its size hint), lays it out, grabs it at device pixel ratio 1 and
// writes <build>/snapshots/<name>.png, giving back the path. Test programs run with
// QT_QPA_PLATFORM=offscreen, so nothing appears on screen. Look at the files with an
// image viewer; tests compare sizes and pixels, never whole images.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace vantel::ViewSnapshot {

constexpr const char* pinnedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// False when the font file is missing; texts then use whatever the system gives.
bool pinFont();

// The folder the PNG files go to: $VANTEL_BINARY_DIR/snapshots (else ./snapshots).
QString folder();

// Renders without saving.
QImage render(QWidget& widget, QSize size = {});

QString save(QWidget& widget, const QString& name, QSize size = {});

}  // namespace vantel::ViewSnapshot
