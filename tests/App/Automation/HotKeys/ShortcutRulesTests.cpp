/*
 * Tests how a letter for a Ctrl+Alt hot key is judged, turned into a key sequence and changed by
 * the user. The rules are plain functions over a set of letters and two tables, so no desktop or
 * mail program is needed. The editor works through callbacks that load, store and speak, and is
 * driven by startRecording, then record, then swap or cancel. Default-constructed letters are the
 * standard ones, such as H for home.
 */
#include "App/Automation/HotKeys/ShortcutEditor.h"
#include "App/Automation/HotKeys/ShortcutRules.h"
#include "Appearance/Commands/VantelShortcut.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using C = VantelCommand;

// A desktop whose own and mail program's letters are those of a system that has both
// tables filled: the rules must work on any tables, not only on ours.
const ShortcutRules::Tables wide{{{u'D', QStringLiteral("showing and hiding the Dock")},
                                  {u'F', QStringLiteral("Find and Replace")},
                                  {u'M', QStringLiteral("Minimize All")},
                                  {u'T', QStringLiteral("Show Toolbar")},
                                  {u'W', QStringLiteral("Close All")}},
                                 {{u'N', QStringLiteral("New Viewer Window")},
                                  {u'B', QStringLiteral("Bcc Address Field")},
                                  {u'R', QStringLiteral("Reply-To Address Field")},
                                  {u'J', QStringLiteral("Erase Junk Mail")},
                                  {u'L', QStringLiteral("Apply Rules")},
                                  {u'U', QStringLiteral("Raw Source")}}};

// The first match decides. D is in the desktop table and also held by code through withD, yet
// comes out as reserved; B is backup's and in the mail table, and comes out as taken. Case is
// ignored on both sides: u'd' meets the table's D, and a stored "r" meets u'R'. A command doesn't
// collide with itself, so H is free for home, but this exemption doesn't cover the mail table: N
// for note still gets the mail verdict.
TEST(ShortcutRules, ChecksInOrderDesktopThenCommandsThenMail) {
    ShortcutLetters withD;
    withD.code = QStringLiteral("D");
    ShortcutLetters lowerHome;
    lowerHome.home = QStringLiteral("r");
    const struct {
        QChar letter;
        C command;
        ShortcutLetters letters;
        ShortcutCheck verdict;
    } rows[] = {
        {u'd', C::search, {}, ShortcutCheck::reserved(QStringLiteral("showing and hiding the Dock"))},
        // the desktop's even when a command holds it too
        {u'D', C::home, withD, ShortcutCheck::reserved(QStringLiteral("showing and hiding the Dock"))},
        {u'H', C::search, {}, ShortcutCheck::taken(C::home)},
        {u'c', C::home, {}, ShortcutCheck::taken(C::code)},    // code counts although it has no hot key
        {u'B', C::home, {}, ShortcutCheck::taken(C::backup)},  // another command's before the mail program's
        {u'R', C::search, lowerHome, ShortcutCheck::taken(C::home)},
        {u'J', C::note, {}, ShortcutCheck::mail(QStringLiteral("Erase Junk Mail"))},
        {u'N', C::note, {}, ShortcutCheck::mail(QStringLiteral("New Viewer Window"))},  // its own letter
        {u'K', C::home, {}, ShortcutCheck::free()},
        {u'H', C::home, {}, ShortcutCheck::free()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShortcutRules::check(row.letter, row.command, row.letters, wide), row.verdict)
            << int(row.letter.unicode());
}

TEST(ShortcutRules, DesktopTableAndHideOthers) {
    // Without a tables argument the built-in ones apply. There L is the desktop's, while in wide
    // it is the mail program's.
    EXPECT_EQ(ShortcutRules::check(u'L', C::home, {}),
              ShortcutCheck::reserved(QStringLiteral("locking the screen")));
    EXPECT_EQ(ShortcutRules::check(u'T', C::home, {}),
              ShortcutCheck::reserved(QStringLiteral("opening a terminal")));
    EXPECT_EQ(ShortcutRules::check(u'J', C::home, {}), ShortcutCheck::free());  // no mail table here
    ShortcutLetters letters;
    // Home holds H by default, so H can't be given out. Moving home to K frees it; a lower-case h
    // for code occupies it again.
    EXPECT_EQ(ShortcutRules::hideOthersKey(letters), std::nullopt);
    letters.home = QStringLiteral("K");
    EXPECT_EQ(ShortcutRules::hideOthersKey(letters), QChar(u'H'));
    letters.code = QStringLiteral("h");
    EXPECT_EQ(ShortcutRules::hideOthersKey(letters), std::nullopt);
}

TEST(VantelShortcut, CtrlAltAndTheLetter) {
    ShortcutLetters letters;
    letters.search = QStringLiteral("k");
    EXPECT_EQ(vantelShortcut(C::search, letters), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    EXPECT_EQ(vantelShortcut(C::code, letters).toString(), QStringLiteral("Ctrl+Alt+C"));
    // A digit isn't a letter, so the sequence is empty rather than Ctrl+Alt+1 or the default for
    // note.
    letters.note = QStringLiteral("1");
    EXPECT_TRUE(vantelShortcut(C::note, letters).isEmpty());
}

// The callbacks capture this, so a fixture must stay where it was built. The editor is declared
// last: it is created after the members its callbacks touch and destroyed before them.
struct EditorFixture {
    ShortcutLetters stored;
    int sets = 0;
    QStringList spoken;
    ShortcutEditor editor{{[this] { return stored; },
                           [this](const ShortcutLetters& letters) {
                               stored = letters;
                               ++sets;
                           },
                           [this](const QString& text) { spoken << text; }},
                          wide};
};

TEST(ShortcutEditor, RecordsRefusesAndWarns) {
    struct Row {
        C command;
        QString pressed;
        std::optional<QString> message;
        QString spoken;
        QString storedLetter;  // of the command afterwards
        std::optional<std::pair<C, C>> swap;
    };
    const Row rows[] = {
        {C::search, "D",
         "Ctrl+Alt+D belongs to the desktop (showing and hiding the Dock). Pick another letter.",
         "Ctrl+Alt+D belongs to the desktop (showing and hiding the Dock). Pick another letter.", "S",
         std::nullopt},
        {C::search, "h", "Ctrl+Alt+H is already Home.", "Ctrl+Alt+H is already Home.", "S",
         std::pair(C::search, C::home)},
        {C::note, "J",
         "Mail Stand-in also uses Ctrl+Alt+J (Erase Junk Mail). Vantel's will win while it's running.",
         "Mail Stand-in also uses Ctrl+Alt+J (Erase Junk Mail). Vantel's will win while it's running.", "J",
         std::nullopt},
        {C::home, "k", std::nullopt, "Home is now Control Alt K.", "K", std::nullopt},
        {C::home, "H", std::nullopt, "Home is now Control Alt H.", "H",
         std::nullopt},  // its own letter again
    };
    for (const Row& row : rows) {
        // A new fixture per row keeps a stored letter, such as J for note, from affecting the rows
        // after it.
        EditorFixture f;
        f.editor.startRecording(row.command);
        // The prompt is entry 0 and the outcome entry 1; value() gives an empty string where
        // nothing was spoken.
        EXPECT_EQ(f.spoken.value(0), QStringLiteral("Press Control, Alt and a letter for ") +
                                         VantelCommands::title(row.command) +
                                         QStringLiteral(". Escape cancels."));
        f.editor.record(row.pressed);
        EXPECT_EQ(f.editor.recording(), std::nullopt);
        EXPECT_EQ(f.editor.message(), row.message) << row.pressed.toStdString();
        EXPECT_EQ(f.spoken.value(1), row.spoken);
        EXPECT_EQ(VantelCommands::letter(f.stored, row.command), row.storedLetter);
        // A default letter together with a message means a refusal, so nothing was stored: D
        // leaves search at S. J has a message too, but it is a warning and note changes from N to
        // J, so one store. H for home is the default without a message, and is stored once more.
        EXPECT_EQ(f.sets,
                  row.storedLetter == VantelCommands::defaultLetter(row.command) && row.message ? 0 : 1)
            << row.pressed.toStdString();
        // The command being recorded comes first, the one that holds the letter second.
        EXPECT_EQ(f.editor.swapPair(), row.swap);
    }
}

TEST(ShortcutEditor, SwapAndTheStatesAroundIt) {
    EditorFixture f;
    f.editor.record(QStringLiteral("K"));  // idle: nothing
    f.editor.swap();                       // no offer: nothing
    EXPECT_EQ(f.sets, 0);
    EXPECT_TRUE(f.spoken.isEmpty());

    f.editor.startRecording(C::search);
    f.editor.record(QString());  // no letter: recording goes on
    EXPECT_EQ(f.editor.recording(), C::search);
    f.editor.record(QStringLiteral("H"));
    ASSERT_TRUE(f.editor.swapPair());
    f.editor.swap();
    EXPECT_EQ(f.stored.search, QStringLiteral("H"));
    EXPECT_EQ(f.stored.home, QStringLiteral("S"));
    EXPECT_EQ(f.editor.message(), std::nullopt);
    EXPECT_EQ(f.spoken.last(), QStringLiteral("Swapped."));

    // A new recording withdraws an offer; cancelling keeps the letters and says nothing.
    f.editor.startRecording(C::note);
    // This collides with home, which got S in the swap above.
    f.editor.record(QStringLiteral("S"));
    ASSERT_TRUE(f.editor.swapPair());
    f.editor.startRecording(C::note);
    EXPECT_EQ(f.editor.swapPair(), std::nullopt);
    // Counted after the second prompt, so a larger number later could come from nothing but
    // cancel.
    const qsizetype spoken = f.spoken.size();
    f.editor.cancel();
    EXPECT_EQ(f.editor.recording(), std::nullopt);
    EXPECT_EQ(f.spoken.size(), spoken);
    EXPECT_EQ(f.stored.note, QStringLiteral("N"));
}

}  // namespace
}  // namespace vantel::test
