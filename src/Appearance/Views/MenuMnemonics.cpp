/*
 * Picks letters for menu items and writes them into the items' texts as ampersands. follow hooks a
 * menu's aboutToShow once and assigns straight away; assign collects the texts, has assigned mark
 * them, writes back those that differ and goes down into the submenus. A letter once written
 * counts as the text's own on the next pass, so repeated passes are stable and only texts set anew
 * get a new choice.
 */
#include "Appearance/Views/MenuMnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QVariant>

#include <optional>

namespace vantel::MenuMnemonics {

namespace {

// The letter after a single ampersand, if the title has one.
std::optional<QChar> mnemonicOf(const QString& title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != QLatin1Char('&')) continue;
        // A doubled ampersand is a literal one, so both are stepped over: "R&&D" has no mnemonic,
        // "R&&&D" has d.
        if (title[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (title[i + 1].isLetterOrNumber()) return title[i + 1].toLower();
    }
    return std::nullopt;
}

// Declared ahead because assign and follow call each other down the tree of submenus.
void follow(QMenu* menu, bool now);

void assign(QMenu* menu) {
    QList<QAction*> items;
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        items.push_back(action);
        titles.push_back(action->text());
    }
    // One text comes back for each title in the same order, so the index that pairs items with
    // titles pairs them with the results too.
    const QStringList given = assigned(titles);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->text() != given[i]) items[i]->setText(given[i]);
    // Submenus made since (a list of templates) follow too.
    for (QAction* action : items)
        if (QMenu* submenu = action->menu()) follow(submenu, true);
}

void follow(QMenu* menu, bool now) {
    static const char* const followed = "vantelMnemonics";
    // The mark on the menu keeps repeated calls from stacking up connections, each of which would
    // assign again at every opening.
    if (!menu->property(followed).toBool()) {
        menu->setProperty(followed, true);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { assign(menu); });
    }
    if (now) assign(menu);
}

}  // namespace

QStringList assigned(const QStringList& titles) {
    // Letters already present are gathered from the whole list first, so that a choice for an
    // early title can't take the letter a later one brings. Lower case makes S and s the same key.
    QSet<QChar> used;
    for (const QString& title : titles)
        if (const auto letter = mnemonicOf(title)) used.insert(*letter);
    QStringList result;
    for (const QString& title : titles) {
        if (mnemonicOf(title)) {
            result.push_back(title);
            continue;
        }
        // For "Copy", "Copy Link", "Cut" the results are "&Copy", "Copy &Link" and "C&ut": c is
        // gone after the first, and Cut has no other word start, so the second pass takes u.
        qsizetype chosen = -1;
        // Word starts first, then any letter or digit.
        for (int pass = 0; pass < 2 && chosen < 0; ++pass)
            for (qsizetype i = 0; i < title.size(); ++i) {
                const QChar c = title[i];
                if (!c.isLetterOrNumber() || used.contains(c.toLower())) continue;
                if (pass == 0 && i > 0 && title[i - 1].isLetterOrNumber()) continue;
                chosen = i;
                break;
            }
        // Titles are menu text already: an ampersand of the name is written twice there.
        QString marked = title;
        // When all its letters are taken, or it has none, the title goes back unmarked.
        if (chosen >= 0) {
            used.insert(title[chosen].toLower());
            marked.insert(chosen, QLatin1Char('&'));
        }
        result.push_back(marked);
    }
    return result;
}

QString plain(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the ampersand and takes the next character as it is, so "&Save && Close" reads
        // "Save & Close". One at the very end has nothing after it and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

void follow(QMenu* menu) {
    if (menu) follow(menu, true);
}

}  // namespace vantel::MenuMnemonics
