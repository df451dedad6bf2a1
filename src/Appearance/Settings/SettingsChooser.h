// The questions a settings page puts to the user in a dialog of the desktop: a font
// file, a colour, a confirmation. Pages ask through this interface so tests answer for
// the user.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace vantel {

class SettingsChooser {
public:
    virtual ~SettingsChooser() = default;
    // A .ttf, .otf, .woff or .woff2 file; none when the user cancels.
    virtual std::optional<QString> fontFile(QWidget* parent, const QString& message) = 0;
    // A colour without opacity, starting at `initial`; none when the user cancels.
    virtual std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title) = 0;
    // True when the user takes the destructive `action`; cancel is always offered.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& action) = 0;
};

// The desktop's open panel, colour dialog and message box, run modally.
class SystemSettingsChooser final : public SettingsChooser {
public:
    std::optional<QString> fontFile(QWidget* parent, const QString& message) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title) override;
    bool confirm(QWidget* parent, const QString& title, const QString& message,
                 const QString& action) override;
};

}  // namespace vantel
