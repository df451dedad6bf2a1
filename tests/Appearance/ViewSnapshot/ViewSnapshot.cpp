/*
 * Turns a widget into an image without putting it on screen. save() names the file and leaves the
 * drawing to render(), which settles size and layout first and paints last, since a widget painted
 * earlier could miss changes made by its show handlers.
 */
#include "ViewSnapshot/ViewSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLayout>
#include <QWidget>

namespace vantel::ViewSnapshot {

bool pinFont() {
    // Static, so the font is registered once per program; later calls only set it again.
    static const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(pinnedFontFile));
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    QFont font(families.first());
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    return true;
}

QString folder() {
    const QString root = qEnvironmentVariable("VANTEL_BINARY_DIR", QStringLiteral("."));
    return root + "/snapshots";
}

QImage render(QWidget& widget, QSize size) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.ensurePolished();
    if (widget.layout() != nullptr) widget.layout()->activate();
    // The default QSize is invalid and means the widget's own size, made taller if its text wraps
    // at that width.
    if (!size.isValid()) {
        size = widget.sizeHint().expandedTo(widget.minimumSizeHint());
        if (widget.hasHeightForWidth())
            size.setHeight(std::max(size.height(), widget.heightForWidth(size.width())));
    }
    widget.resize(size);
    widget.show();  // offscreen: lays out, polishes children and runs show handlers
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds uninitialised pixels, which would show wherever the widget paints
    // nothing.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QString save(QWidget& widget, const QString& name, QSize size) {
    QDir().mkpath(folder());
    const QString path = folder() + "/" + name + ".png";
    render(widget, size).save(path);
    return path;
}

}  // namespace vantel::ViewSnapshot
