// Every symbol the note window and the shared kit show has a shape of its own, so two
// states never look alike: the placeholders of every reason, the save states, the more
// button, the notices, the header's company line and the menus.
#include "Appearance/Views/SymbolIcon.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Views/NoteStatusLabel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace vantel {
namespace {

using Reason = NoteEditorModel::Unavailable;

QStringList symbolsTheInterfaceUses() {
    QStringList used;
    for (const Reason& reason :
         {Reason::of(Reason::Case::notStarted), Reason::of(Reason::Case::mailNotRunning),
          Reason::of(Reason::Case::noSelection), Reason::of(Reason::Case::permissionDenied),
          Reason::of(Reason::Case::timedOut), Reason::ambiguous(2), Reason::providerError(-1),
          Reason::identityIssue(IdentityIssue::noMessageID()), Reason::storage(NoteStoreError::corrupt())})
        used << reason.content().symbol;
    for (NoteStatus::Case which : {NoteStatus::Case::saved, NoteStatus::Case::failed, NoteStatus::Case::new_,
                                   NoteStatus::Case::edited})
        used << NoteStatusLabel::symbol({which, std::nullopt, std::nullopt});
    used << "ellipsis.circle"  // the more button
         << "info.circle.fill"
         << "exclamationmark.triangle.fill"      // notices
         << "envelope.open"                      // the reading question
         << "bubble.left.and.text.bubble.right"  // the company line
         << "checkmark.circle"
         << "exclamationmark.triangle"  // placeholder details, problems
         << "bell" << "bell.fill"       // the reminder chip, unset and set
         << "pin"
         << "calendar"  // the tray menu
         << "house"
         << "magnifyingglass"
         << "sidebar.trailing"  // the toolbar
         // The organiser: lists, tags and status.
         << "chevron.down" << "chevron.up" << "minus.circle" << "archivebox" << "paperplane"
         << "checkmark.seal" << "arrow.uturn.backward" << "person.text.rectangle"  // tracker items
         << "link" << "link.circle.fill" << "sparkle.magnifyingglass" << "tag" << "plus" << "xmark"
         << "xmark.circle.fill" << "checklist" << "circle" << "clock" << "checkmark"
         << "checkmark.circle.fill"
         // Settings: the page tiles and the notes under the colour rows.
         << "gearshape.fill"
         << "paintpalette.fill"
         << "doc.text.fill"
         << "wand.and.stars"
         << "hand.raised.fill"
         << "person.2.fill"
         << "person.crop.circle.fill"
         << "info.circle"
         << "exclamationmark.circle.fill"
         // The note extras: the sender card, the attachment chips, Attach File… and the to-dos.
         << "person.crop.circle" << "photo" << "doc" << "paperclip" << "sparkles";
    used.removeDuplicates();
    return used;
}

QImage shape(const QString& symbol) {
    return SymbolIcon::drawn(symbol, 48, Qt::black).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of pixels whose coverage differs clearly between two drawings.
double difference(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96) ++differing;
    return double(differing) / (a.width() * a.height());
}

TEST(Symbols, EverySymbolTheInterfaceUsesIsDrawnAsItsOwnShape) {
    const QStringList known = SymbolIcon::knownSymbols();
    const QStringList used = symbolsTheInterfaceUses();
    for (const QString& symbol : used) EXPECT_TRUE(known.contains(symbol)) << symbol.toStdString();

    const QImage fallback = shape(QStringLiteral("no.such.symbol"));
    std::vector<QImage> shapes;
    for (const QString& symbol : known) shapes.push_back(shape(symbol));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_GT(difference(shapes[i], fallback), 0.03)
            << known[i].toStdString() << " looks like the fallback";
        for (std::size_t j = i + 1; j < shapes.size(); ++j)
            EXPECT_GT(difference(shapes[i], shapes[j]), 0.03)
                << known[i].toStdString() << " looks like " << known[j].toStdString();
    }
}

TEST(Symbols, NoTwoSymbolsAskTheIconThemeForTheSameIcon) {
    QSet<QString> names;
    for (const QString& symbol : SymbolIcon::knownSymbols()) {
        const QString name = SymbolIcon::freedesktopName(symbol);
        if (name.isEmpty()) continue;
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(SymbolIcon::freedesktopName(QStringLiteral("lock")), "changes-prevent");
    EXPECT_EQ(SymbolIcon::freedesktopName(QStringLiteral("hourglass")), "");
}

TEST(Symbols, TheThemesOwnSymbolicIconIsUsedOnlyUnderItsExactName) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString theme = root.path() + QStringLiteral("/Test");
    QDir().mkpath(theme + QStringLiteral("/16x16/status"));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Test\nDirectories=16x16/status\n\n[16x16/status]\nSize=16\nType=Fixed\n");
    index.close();
    // A full square: nothing drawn here looks like it.
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    square.save(theme + QStringLiteral("/16x16/status/changes-prevent-symbolic.png"));
    // Only a coloured icon for the error symbol: its shape must not stand in.
    square.save(theme + QStringLiteral("/16x16/status/dialog-error.png"));

    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QStringLiteral("Test"));
    const QImage lock = SymbolIcon::pixmap(QStringLiteral("lock"), 16, Qt::blue).toImage();
    const QImage error = SymbolIcon::pixmap(QStringLiteral("exclamationmark.circle"), 16, Qt::blue).toImage();
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);

    EXPECT_EQ(lock.pixelColor(1, 1), QColor(Qt::blue));  // the theme's shape in the tint
    EXPECT_EQ(lock.pixelColor(8, 8), QColor(Qt::blue));
    const QImage drawnError =
        SymbolIcon::drawn(QStringLiteral("exclamationmark.circle"), 16, Qt::blue).toImage();
    EXPECT_EQ(error, drawnError);
}

}  // namespace
}  // namespace vantel
