// Screenshots of every placeholder and of a note being edited, for people to look at.
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "NoteViewFixture.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QFileInfo>
#include <QPainter>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Takes one picture per state of the window. The pictures are not compared with anything; the
// tests check only that a file with content was written.
class NoteWindowSnapshots : public NoteViewFixture {
protected:
    void SetUp() override { ViewSnapshot::pinFont(); }
    void snap(const QString& name) {
        // Let wrapped texts settle: each nested layout takes its new height in its own pass.
        for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
        const QString path = ViewSnapshot::save(*view, QStringLiteral("note-window-") + name, {480, 560});
        EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
    }
};

// One view passes through all the states in turn, so the order counts: "waiting" has to be taken
// before the first selection, and "editing" and "save-failed" go on from the saved note.
TEST_F(NoteWindowSnapshots, EveryPlaceholderAndANoteBeingEdited) {
    NoteEditorView::Options options;
    options.showsOutlookHint = [] { return true; };
    makeView(std::move(options));                        // as the app builds it: no settings pane to open
    KitEnvironment::setReducesMotion(view.get(), true);  // no fade caught half-way
    snap("waiting");
    const std::vector<std::pair<QString, MailAccess>> reasons = {
        {"mail-not-open", MailAccess::mailNotRunning()},
        {"no-selection", MailAccess::noSelection()},
        {"permission", MailAccess::permissionDenied()},
        {"timed-out", MailAccess::timedOut()},
        {"several", MailAccess::multipleSelected(3)},
        {"provider-error", MailAccess::failed(MailAccess::unreadableReply)},
    };
    for (const auto& [name, access] : reasons) {
        select(access);
        snap(name);
    }
    SelectedMessage noID = selectedMessage("x");
    // A message that can be read but carries no ID, so no note can be matched to it.
    noID.messageID = Field<QString>::empty();
    select(MailAccess::message(noID));
    snap("no-match");
    // Set before the selection, so it is the loading of the note that fails.
    store.inner.failNext = NoteStoreError::corrupt();
    select("broken");
    snap("storage");

    SelectedMessage m = selectedMessage("a");
    m.subject = Field<QString>::value(QStringLiteral("Interview schedule for next week"));
    m.sender = Field<QString>::value(QStringLiteral("Dana Whitfield <dana@contoso.example>"));
    // Relative to the fixture's clock, so the email is two hours old on every run.
    m.dateReceived = Field<Clock::WallTime>::value(clock.now() - std::chrono::hours(2));
    storeNote("a", "- [ ] Confirm Tuesday 10:00\n- [ ] Send portfolio link\n\nAsked about the team size.");
    // No note is stored under "fresh", which gives the empty editor; the note stored just above
    // belongs to "a" and is shown next.
    select("fresh");
    snap("new");
    select(MailAccess::message(m));
    snap("saved");
    QTest::keyClick(view->editor()->textView(), Qt::Key_End, Qt::ControlModifier);
    // Opens a new line at the end, so the typed words don't run on from the last sentence.
    QTest::keyClick(view->editor()->textView(), Qt::Key_Return);
    type("first note");
    snap("editing");
    // Armed after the typing and before the clock moves, so the autosave a second later is the
    // call that fails.
    store.inner.failNext = NoteStoreError::database(13, "disk full");
    advance(1s);
    snap("save-failed");
}

// A sheet of every symbol the kit knows, each beside its name.
class SymbolSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QStringList symbols = SymbolIcon::knownSymbols();
        for (int i = 0; i < symbols.size(); ++i) {
            // Fills two columns row by row, 300 wide and 40 high, inside a margin of 12. Symbol 3
            // lands in the second column of the second row, at (312, 52).
            const QPoint at(12 + (i % 2) * 300, 12 + (i / 2) * 40);
            painter.drawPixmap(at, SymbolIcon::pixmap(symbols[i], 28, QColor(0x33, 0x33, 0x33)));
            // The point is the text's baseline, so 19 down sets the name about level with the
            // middle of the 28-pixel symbol.
            painter.drawText(at + QPoint(40, 19), symbols[i]);
        }
    }
};

TEST(NoteWindowSymbolSheet, EverySymbol) {
    ViewSnapshot::pinFont();
    SymbolSheet sheet;
    // Rounds up, so an odd last symbol still gets a row: 5 symbols make 3 rows, and the sheet is
    // 24 + 3 * 40 = 144 high, with 24 for the top and bottom margins.
    const int rows = (static_cast<int>(SymbolIcon::knownSymbols().size()) + 1) / 2;
    const QString path = ViewSnapshot::save(sheet, QStringLiteral("symbols"), {600, 24 + rows * 40});
    EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
}

}  // namespace
}  // namespace vantel::test
