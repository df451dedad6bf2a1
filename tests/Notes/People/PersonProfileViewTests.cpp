/*
 * Works the sender profile sheet as a user would, finding labels and buttons by their visible
 * text, and checks what it shows, opens and saves. The view sits on a real model whose people and
 * tracker services are doubles in memory, and two callbacks record the emails opened and the
 * presses of Done. The doubles are filled after the view is built but before view.show(), since
 * showing it is what brings their content in. After a step that may replace widgets, settle()
 * clears the discarded ones before the texts are read again.
 */
#include "Markdown/Views/LinkOpener.h"
#include "Notes/People/Views/PersonProfileView.h"
#include "PeopleFixture.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace vantel::test {
namespace {

QStringList labels(const QWidget& root) {
    QStringList texts;
    // isVisibleTo asks whether a label would show if the root did, so a label hidden inside the
    // sheet is left out. One whose direct parent has a true "dead" property is skipped too; a
    // parent without that property counts as live.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty() &&
            !label->parent()->property("dead").toBool())
            texts << label->text();
    return texts;
}

// The text must match in full, including the single ellipsis character of "Add a Note…". Null
// means that no such button is visible, which is why the tests look buttons up only where the
// sheet should be showing them.
QPushButton* button(const QWidget& root, const QString& text) {
    for (QPushButton* found : root.findChildren<QPushButton*>())
        if (found->text() == text && found->isVisibleTo(&root)) return found;
    return nullptr;
}

void settle() {
    // Deferred deletes normally wait for control to return to an event loop, and these tests run
    // none between steps. Sending them here removes widgets given to deleteLater, which
    // findChildren would otherwise still find.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void keepShot(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("VANTEL_SHOTS");
    // Pictures are kept only when VANTEL_SHOTS names a folder; no check depends on them.
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(folder));
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class ProfileSheet : public ::testing::Test {
protected:
    // The order of these members matters: the model is built on the two services and the view on
    // the model, and they are destroyed in reverse, so neither outlives what it uses.
    ScriptedPeople people;
    InMemoryApplications applications;
    PersonProfileModel model{senderKeyOfAnn, atOnce<PeopleServing>(people),
                             atOnce<ApplicationServing>(applications)};
    // Declared before the view because its callbacks write here and to the counter below.
    std::vector<ThreadItem> opened;
    int dismissed = 0;
    PersonProfileView view{model, [this](const ThreadItem& item) { opened.push_back(item); },
                           [this] { ++dismissed; }};
};

TEST_F(ProfileSheet, AnEmptySenderReadsItsEmptyTexts) {
    view.show();
    settle();
    EXPECT_EQ(view.size(), QSize(460, 520));
    const QStringList texts = labels(view);
    for (const char* text :
         {"About this sender", "No note about this sender yet.",
          "No unticked checklist items in notes on their emails.", "Nothing outstanding.",
          "No emails from this sender yet.", "Vantel keeps a one-way code for the sender, not their address.",
          "TO-DOS IN YOUR NOTES", "WAITING OR WITH A REMINDER", "THEIR EMAILS"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // The tracker heading goes away when there are no items, while the other three headings stay
    // above their empty texts.
    EXPECT_FALSE(texts.contains(QStringLiteral("IN YOUR TRACKERS")));
    EXPECT_TRUE(button(view, QStringLiteral("Add a Note…")));
    keepShot(view, QStringLiteral("profile-empty"));
    button(view, QStringLiteral("Done"))->click();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(ProfileSheet, RowsReadAndOpenTheirEmails) {
    // Made from local time, as no zone is given: half past nine on 18 December 2026 wherever the
    // test runs.
    const Clock::WallTime reminder =
        QDateTime(QDate(2026, 12, 18), QTime(9, 30)).toSecsSinceEpoch() * std::chrono::seconds(1) +
        Clock::WallTime{};
    // Done, yet with a reminder, so it belongs to the follow-ups as well as to the sender's
    // emails.
    ThreadItem doneReminded = email("Offer letter", TrackerStatus::done, reminder);
    doneReminded.notePreview = QStringLiteral("Sign by Friday");
    ThreadItem untitled = email(nullptr);
    people.sent = {doneReminded, untitled};
    people.card = QStringLiteral("Recruiter at Acme, met at the fair.");
    // The two titles differ: the first is absent and reads "In a note on their email", the second
    // is present but empty and reads as a pair of quotation marks with nothing between them.
    people.todo = {
        SenderTask{QUuid::createUuid(), std::nullopt, QStringLiteral("Send the portfolio"), std::nullopt, 0},
        SenderTask{QUuid::createUuid(), QString(), QStringLiteral("Ask about dates"), std::nullopt, 0}};
    const QUuid theirs = applications.newApplication(std::nullopt, QStringLiteral("name:acme"),
                                                     QStringLiteral("Acme"), QStringLiteral("Designer"), {});
    people.items = {theirs};
    view.show();
    settle();

    const QStringList texts = labels(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("In a note on their email")));
    EXPECT_TRUE(texts.contains(QStringLiteral("In the note on \u201C\u201D")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Untitled email")));
    EXPECT_TRUE(texts.contains(QStringLiteral("IN YOUR TRACKERS")));
    // This email has no status, reminder or note preview, so there is nothing to join into a
    // caption.
    EXPECT_EQ(PersonProfileView::emailCaption(untitled), QString());
    const QString caption = PersonProfileView::emailCaption(doneReminded);
    // Only the start and the end are checked, which leaves the wording of the date between them
    // open.
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Done · Reminder "))) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral(" · Sign by Friday"))) << caption.toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Offer letter")), 2);  // a follow-up and one of their emails
    keepShot(view, QStringLiteral("profile-full"));
    EXPECT_EQ(SheetBounds::report(view), "") << "every section filled";

    // A click beside the text, at the row's far end, opens the email.
    QList<QAbstractButton*> rows;
    for (QAbstractButton* row : view.findChildren<QAbstractButton*>())
        if (row->toolTip() == QStringLiteral("Open in Mail Stand-in") && row->isVisibleTo(&view)) rows << row;
    // One follow-up and two emails make three; the rows for tasks and tracker items don't carry
    // this tooltip.
    ASSERT_EQ(rows.size(), 3);
    // Two pixels in from the right edge, at half height. The last row is the second of their
    // emails, the untitled one, so its id is what must be opened.
    QTest::mouseClick(rows.last(), Qt::LeftButton, {},
                      QPoint(rows.last()->width() - 2, rows.last()->height() / 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().id, untitled.id);

    struct Recording : LinkOpener {
        QStringList urls;
        void open(const QString& url) override { urls << url; }
    } links;
    ThreadItem withID = untitled;
    withID.identity = MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("a/b@example.com"));
    // openingThrough gives back a callback of the kind the view takes, called here directly with
    // one email.
    PersonProfileView::openingThrough(links)(withID);
    // The id is wrapped in angle brackets and then percent-encoded: "<" becomes %3C, "/" becomes
    // %2F and ">" becomes %3E, while "@" stays as it is.
    EXPECT_EQ(links.urls, QStringList{QStringLiteral("message://%3Ca%2Fb@example.com%3E")});
}

TEST_F(ProfileSheet, TheCardIsEditedInPlace) {
    view.show();
    settle();
    button(view, QStringLiteral("Add a Note…"))->click();
    settle();
    ASSERT_TRUE(view.isEditing());
    // Looked up after settle(), since the editor belongs to the editing state. Later edits find it
    // again and don't reuse this pointer.
    auto* editor = view.findChild<QPlainTextEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->accessibleName(), QStringLiteral("Note about this sender"));
    QTest::keyClicks(editor, QStringLiteral("  Recruiter at Acme  "));
    keepShot(view, QStringLiteral("profile-editing"));
    button(view, QStringLiteral("Save"))->click();
    settle();
    EXPECT_FALSE(view.isEditing());
    // Checks both ends: the store received the trimmed text, and the label shows that same text
    // and not what was typed with its spaces.
    EXPECT_EQ(people.card, QStringLiteral("Recruiter at Acme"));
    EXPECT_TRUE(labels(view).contains(QStringLiteral("Recruiter at Acme")));

    // Cancel keeps the stored card; the next edit starts from it again.
    button(view, QStringLiteral("Edit Note…"))->click();
    settle();
    // Where the cursor stands doesn't matter, because Cancel must throw the typed text away whole.
    QTest::keyClicks(view.findChild<QPlainTextEdit*>(), QStringLiteral(" and more"));
    button(view, QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_TRUE(labels(view).contains(QStringLiteral("Recruiter at Acme")));
    button(view, QStringLiteral("Edit Note…"))->click();
    settle();
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Recruiter at Acme"));

    // An empty card deletes it.
    view.findChild<QPlainTextEdit*>()->clear();
    button(view, QStringLiteral("Save"))->click();
    settle();
    EXPECT_EQ(people.card, std::nullopt);
    EXPECT_TRUE(labels(view).contains(QStringLiteral("No note about this sender yet.")));
    EXPECT_TRUE(button(view, QStringLiteral("Add a Note…")));
}

}  // namespace
}  // namespace vantel::test
