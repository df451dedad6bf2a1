// The user's own fonts. A chosen file is copied into the Fonts folder and registered
// with Qt's font database for this process only, so the desktop's font library is
// never changed; the folder is registered again at every launch. A font is remembered
// only by its family name.
//
// Main thread only (Qt's font database), with a QGuiApplication.
#pragma once

#include "Appearance/FontStyle.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace vantel::OwnFont {

// Why a chosen file was refused. No texts of its own: the settings page words them.
class Failure : public std::exception {
public:
    enum class Case { notAFont, unreadable };
    explicit Failure(Case which) : case_(which) {}
    Case which() const { return case_; }
    const char* what() const noexcept override;
    bool operator==(const Failure& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// $XDG_DATA_HOME/Vantel/Fonts.
QString defaultFolder();

// Registers the folder's .ttf, .otf, .woff, .woff2 and .ttc files (extension in any
// case); unreadable folders and damaged files are skipped silently. Gives `preferring`
// back when that family loads afterwards, else none.
std::optional<QString> registerInstalled(const QString& folder,
                                         const std::optional<QString>& preferring = {});

// Copies the file into `folder` and registers it; gives its family name. The copy goes
// to a temporary file in the folder that is renamed over the destination, so a failed
// copy never destroys a font already installed under the same name.
QString install(const QString& source, const QString& folder);

// The font of that family at `size` points, or none when the name does not load (a
// substitute family picked by the font database does not count).
std::optional<QFont> font(const QString& name, double size);

// The style the editor draws with and what to tell the user: a style other than own
// as it is; own with a name that loads, own; own without a loadable name, serif with
// "Your font file is missing". The preferences are left as they are, so the font comes
// back as soon as its file does.
struct Resolved {
    FontStyle style;
    std::optional<QString> notice;

    bool operator==(const Resolved&) const = default;
};
Resolved resolve(FontStyle style, const std::optional<QString>& ownName);

// The font files registered by this process, by canonical path, in registration order.
QStringList registeredFiles();

// Takes every font registered here out of the font database again, so the next
// registration of a file is a fresh one. Fonts added to the database by other code stay.
void unregisterAll();

}  // namespace vantel::OwnFont
