// The "Link to Email" panel over the note window: the picker's search, selection and keys,
// and the panel's focus check, store search and session check.
#include "Markdown/Views/FormatCommands.h"
#include "NoteViewFixture.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Views/EmailLinkPanel.h"
#include "Notes/Views/EmailLinkPicker.h"

#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QScreen>

#include <QCoroFuture>

#include <map>

namespace vantel::test {
namespace {

// Tests the way from a search text to an email link in a note, in two layers. PickerTest drives
// the picker alone: its searches are parked in a map as promises, and each test answers them in
// the order it needs. EmailLinkPanelTest drives the shared panel over an editor model, where
// FakeEmails answers through tagCallsAtOnce before the call returns. The panel is one object for
// the whole process, so SetUp has to give it sources and TearDown has to take them away. Emails
// made by the helper here get a fresh id, which doubles as the Message-ID when none is given.
ThreadItem email(const QString& title, std::optional<QString> messageID = std::nullopt) {
    ThreadItem item;
    item.id = QUuid::createUuid();
    item.title = title.isNull() ? std::nullopt : std::optional<QString>(title);
    item.identity = MessageIdentity::rfc(QStringLiteral("acct"), messageID.value_or(item.id.toString()));
    return item;
}

// A store whose search answers the emails whose title holds the first word.
class FakeEmails final : public EmailTagServing {
public:
    std::vector<ThreadItem> emails;
    std::vector<std::pair<SearchQuery, int>> asked;
    // The query is recorded before the throw, so a failing search still shows up in asked.
    bool failing = false;

    std::vector<ThreadItem> searchEmails(const SearchQuery& query, int limit) override {
        asked.emplace_back(query, limit);
        if (failing) throw OrganizerError(OrganizerError::Case::notFound);
        std::vector<ThreadItem> found;
        // A query of operators alone, or an empty one, finds nothing; front() below needs at least
        // one word.
        if (query.words.isEmpty()) return found;
        // Only the title is lower-cased, so the query's word must arrive in lower case. The title
        // is tested first, and a match there means messageID() is not dereferenced, which matters
        // for an email found by title that has no Message-ID.
        for (const ThreadItem& item : emails)
            if (int(found.size()) < limit &&
                (item.title.value_or(QString()).toLower().contains(query.words.front()) ||
                 item.identity.messageID()->contains(query.words.front())))
                found.push_back(item);
        return found;
    }
    void setEmailTag(const QUuid&, const QUuid&, bool) override {}
    std::vector<ThreadItem> taggedEmails(const QUuid&) override { return {}; }
    std::vector<ThreadItem> allEmails(int) override { return {}; }
    QHash<QUuid, QString> noteTexts(const std::vector<QUuid>&) override { return {}; }
    int addPremadeTags(const QStringList&) override { return 0; }
};

// Runs the body on the calling thread, so the returned future is already finished. The service is
// held by reference and must outlive the returned function.
ServiceCalls<EmailTagServing> tagCallsAtOnce(EmailTagServing& service) {
    return [&service](std::function<void(EmailTagServing&)> body) {
        QPromise<void> promise;
        promise.start();
        try {
            body(service);
        } catch (...) {
            // A throw travels inside the future and reaches whoever awaits it, not the code that
            // made the call. It has to be stored before finish(), which closes the promise.
            promise.setException(std::current_exception());
        }
        promise.finish();
        return promise.future();
    };
}

// A picker whose searches wait until answered, so their order can be chosen.
class PickerTest : public ::testing::Test {
protected:
    // The three callbacks take the place of the panel: a search is parked, a choice adds its title
    // to chosen, and a cancel is counted. The choice dereferences the title, so emails offered
    // here need one.
    PickerTest() {
        picker = std::make_unique<EmailLinkPicker>(
            [this](QString text) -> QCoro::Task<std::vector<ThreadItem>> {
                // Shared with the map, which keeps the promise alive after this lambda returns; a
                // QPromise destroyed unfinished cancels its future.
                auto promise = std::make_shared<QPromise<std::vector<ThreadItem>>>();
                promise->start();
                // Keyed by the text, so a test types a different text for each search it wants to
                // answer.
                pending[text] = promise;
                return wait(promise->future());
            },
            [this](const ThreadItem& item) { chosen << *item.title; }, [this] { ++cancels; });
        picker->resize(420, 360);
        picker->show();
        // By the end of this the picker has already asked for the empty text, and the first test
        // answers that search.
        QApplication::processEvents();
    }
    ~PickerTest() override {
        // Every search left waiting ends, so no coroutine outlives the test.
        for (auto& [text, promise] : pending)
            if (!promise->future().isFinished()) {
                // The waiting coroutine reads a result once the future finishes, so an empty list
                // goes in first.
                promise->addResult(std::vector<ThreadItem>{});
                promise->finish();
            }
        // Resumes the coroutines while the picker still exists; the members are destroyed only
        // after this body.
        QApplication::processEvents();
    }
    // Takes the future by value, so it lives in the coroutine's own frame while suspended. The
    // search lambda only returns this task and is no coroutine itself, so its captures need not
    // last.
    static QCoro::Task<std::vector<ThreadItem>> wait(QFuture<std::vector<ThreadItem>> future) {
        co_return co_await future;
    }
    // Ends one parked search and lets the picker take the answer in. at() throws if that text was
    // never searched, which fails the test. The entry stays in the map, finished, and the
    // destructor passes over it.
    void answer(const QString& text, std::vector<ThreadItem> items) {
        auto promise = pending.at(text);
        promise->addResult(std::move(items));
        promise->finish();
        QApplication::processEvents();
    }
    // Sets the whole text in one change, so no search starts for the letters in between.
    void typeText(const QString& text) {
        picker->field()->setText(text);
        QApplication::processEvents();
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < picker->list()->count(); ++i) out << picker->list()->item(i)->text();
        return out;
    }
    // Looks the selected id up among the results: "(none)" means an untitled email is selected, an
    // empty string that no listed email is.
    QString selectedTitle() const {
        for (const ThreadItem& item : picker->results())
            if (picker->selected() == item.id) return item.title.value_or(QStringLiteral("(none)"));
        return {};
    }

    std::map<QString, std::shared_ptr<QPromise<std::vector<ThreadItem>>>> pending;
    std::unique_ptr<EmailLinkPicker> picker;
    QStringList chosen;
    int cancels = 0;
    ThreadItem a = email("Alpha offer"), b = email("Beta offer"), c = email("Gamma offer");
};

TEST_F(PickerTest, OpensEmptyWithTheFieldFocused) {
    EXPECT_TRUE(picker->field()->hasFocus());
    EXPECT_EQ(picker->field()->placeholderText(),
              QStringLiteral("Search subjects, companies, lists, tags and notes"));
    answer(QString(), {});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(picker->placeholder()->isVisible());
    // The hint tells an empty field apart from a text that found nothing, which gets other words
    // below.
    EXPECT_EQ(picker->placeholder()->text(), QStringLiteral("Type to find an email."));
    EXPECT_FALSE(picker->linkButton()->isEnabled());

    typeText(QStringLiteral("zzz"));
    answer(QStringLiteral("zzz"), {});
    EXPECT_EQ(picker->placeholder()->text(), QStringLiteral("No emails match."));
    EXPECT_FALSE(picker->linkButton()->isEnabled());
    // Return goes round the disabled button, so it needs its own check that an empty list links
    // nothing.
    QTest::keyClick(picker->field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(PickerTest, SelectionFollowsTheResultsAndTheUser) {
    typeText(QStringLiteral("of"));
    answer(QStringLiteral("of"), {a, b, c});
    EXPECT_EQ(rows(), (QStringList{"Alpha offer", "Beta offer", "Gamma offer"}));
    EXPECT_FALSE(picker->placeholder()->isVisible());
    EXPECT_EQ(selectedTitle(), QStringLiteral("Alpha offer"));
    EXPECT_TRUE(picker->linkButton()->isEnabled());

    // The user's pick stays while it is still listed, else the new first result is selected.
    picker->list()->setCurrentRow(2);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Gamma offer"));
    typeText(QStringLiteral("off"));
    // Gamma moves from row 2 to row 1 here, so the selection has to follow the email and not the
    // row number.
    answer(QStringLiteral("off"), {b, c});
    EXPECT_EQ(selectedTitle(), QStringLiteral("Gamma offer"));
    EXPECT_EQ(picker->list()->currentRow(), 1);
    typeText(QStringLiteral("offe"));
    // Gamma is gone from this answer, so the selection falls back to the first row, Alpha.
    answer(QStringLiteral("offe"), {a, b});
    EXPECT_EQ(selectedTitle(), QStringLiteral("Alpha offer"));

    // An answer for an older text never replaces the newer one.
    typeText(QStringLiteral("x"));
    typeText(QStringLiteral("xy"));
    answer(QStringLiteral("xy"), {c});
    // The late answer brings two rows; if it were taken, Alpha and Beta would replace Gamma.
    answer(QStringLiteral("x"), {a, b});
    EXPECT_EQ(rows(), QStringList{"Gamma offer"});
}

TEST_F(PickerTest, ReturnDoubleClickLinkAndEscape) {
    typeText(QStringLiteral("of"));
    answer(QStringLiteral("of"), {a, b, c});
    QTest::keyClick(picker->field(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"Alpha offer"});  // once, though the field hands Return on

    picker->list()->setCurrentRow(1);
    picker->linkButton()->click();
    EXPECT_EQ(chosen.last(), QStringLiteral("Beta offer"));

    // A double click links its own row, whatever is selected.
    QListWidget* list = picker->list();
    const QRect third = list->visualItemRect(list->item(2));
    // As a real double click arrives: a press and release, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    // Puts the selection on Alpha first, so a double click that linked the earlier selection would
    // add the wrong title.
    list->setCurrentRow(0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(chosen.last(), QStringLiteral("Gamma offer"));
    // Return, the button and the double click make three; the single click before it linked
    // nothing.
    EXPECT_EQ(chosen.size(), 3);

    QTest::keyClick(picker->field(), Qt::Key_Escape);
    picker->cancelButton()->click();
    EXPECT_EQ(cancels, 2);
}

TEST(EmailLinkRows, SubjectAndDayLines) {
    ThreadItem item = email(QString());
    EXPECT_EQ(EmailLinkPicker::rowTitle(item), QStringLiteral("No Subject"));
    EXPECT_EQ(EmailLinkPicker::rowDate(item), QString());
    item.mailDate = *wallTimeOf(1'709'640'000);  // 5 March 2024, 12:00 UTC
    // Zone and locale are passed in, so the expected text doesn't depend on the machine's
    // settings.
    EXPECT_EQ(
        EmailLinkPicker::rowDate(item, QTimeZone("UTC"), QLocale(QLocale::English, QLocale::UnitedStates)),
        QStringLiteral("Mar 5, 2024"));
}

// The panel over a real note window and its editor model.
class EmailLinkPanelTest : public NoteViewFixture {
protected:
    void SetUp() override {
        makeView();
        showNote(QStringLiteral("b"), QStringLiteral("See "));
        // The second email has no title, so only its Message-ID can match a search.
        store_.emails = {email("Alpha offer", QStringLiteral("alpha@example.com")),
                         email(QString(), "nosubject@x")};
        EmailLinkPanel::shared().setSources(&model, tagCallsAtOnce(store_),
                                            [] { return QTimeZone("Europe/Berlin"); });
        focusEditor();
    }
    void TearDown() override {
        EmailLinkPanel::shared().hide();
        // The panel outlives the test, while the model it points to and the store its calls refer
        // to end with the fixture.
        EmailLinkPanel::shared().setSources(nullptr, {});
    }
    MarkdownTextView* textView() const { return view->editor()->textView(); }
    // Gives the editor the focus the panel asks for when it opens. The window is activated first,
    // as keyboard focus works only in the active window. textCursor() returns a copy, so the moved
    // caret must be set back; links are then added at the end.
    void focusEditor() {
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        textView()->setFocus();
        QApplication::processEvents();
        QTextCursor end = textView()->textCursor();
        end.movePosition(QTextCursor::End);
        textView()->setTextCursor(end);
    }
    // Fetches the picker anew on each call, because every show makes another one. One round of
    // events is enough, since the store answers at once.
    EmailLinkPicker* search(const QString& text) {
        EmailLinkPicker* picker = EmailLinkPanel::shared().picker();
        picker->field()->setText(text);
        QApplication::processEvents();
        return picker;
    }

    FakeEmails store_;
};

TEST_F(EmailLinkPanelTest, OpensOnlyOverAnEditableNoteEditor) {
    QLineEdit elsewhere(view.get());
    elsewhere.show();
    elsewhere.setFocus();
    QApplication::processEvents();
    EmailLinkPanel::shared().show();  // beeps
    EXPECT_FALSE(EmailLinkPanel::shared().isVisible());

    focusEditor();
    textView()->setEditable(false);
    // The focus is right this time; the read-only editor alone keeps the panel shut.
    EmailLinkPanel::shared().show();
    EXPECT_FALSE(EmailLinkPanel::shared().isVisible());

    textView()->setEditable(true);
    EmailLinkPanel::shared().show();
    EmailLinkPanel& panel = EmailLinkPanel::shared();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Link to Email"));
    EXPECT_TRUE(panel.windowFlags() & Qt::Tool);
    EXPECT_EQ(panel.size(), QSize(420, 360));
    // manhattanLength() adds the distances in x and y, so 2 leaves one pixel of rounding for each.
    EXPECT_LE((panel.geometry().center() - panel.screen()->availableGeometry().center()).manhattanLength(),
              2);
    // The editor and the session are noted at opening; a link is later inserted only if that
    // session is still the one shown.
    EXPECT_EQ(panel.target(), textView());
    EXPECT_EQ(panel.openedFrom(), model.session()->id);
    panel.close();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(&EmailLinkPanel::shared(), &panel);  // hidden, not gone

    // Opened again, with the last opening's search still in it: the same size and place.
    focusEditor();
    panel.show();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.size(), QSize(420, 360));
    EXPECT_LE((panel.geometry().center() - panel.screen()->availableGeometry().center()).manhattanLength(),
              2);
    panel.close();
}

TEST_F(EmailLinkPanelTest, SearchesTheStoreAndLinksAtTheCaret) {
    EmailLinkPanel::shared().show();
    EmailLinkPicker* picker = search(QStringLiteral("ALPHA is:waiting"));
    ASSERT_FALSE(store_.asked.empty());
    // The word arrives in lower case, and "is:waiting" has become a status and is no longer among
    // the words.
    EXPECT_EQ(store_.asked.back().first.words, QStringList{"alpha"});
    EXPECT_EQ(store_.asked.back().first.status, TrackerStatus::waiting);
    EXPECT_EQ(store_.asked.back().second, 50);
    ASSERT_EQ(picker->results().size(), 1u);
    QTest::keyClick(picker->field(), Qt::Key_Return);
    EXPECT_FALSE(EmailLinkPanel::shared().isVisible());
    // %3C and %3E are the percent-encoded angle brackets around the Message-ID.
    EXPECT_EQ(textView()->rawText(), QStringLiteral("See [Alpha offer](message://%3Calpha@example.com%3E)"));
    EXPECT_EQ(model.draft(), textView()->rawText());

    // An email without a subject is listed as "No Subject" and linked as "Email".
    focusEditor();
    EmailLinkPanel::shared().show();
    picker = search(QStringLiteral("nosubject"));
    ASSERT_EQ(picker->list()->count(), 1);
    EXPECT_EQ(picker->list()->item(0)->text(), QStringLiteral("No Subject"));
    picker->linkButton()->click();
    // The second link follows the first directly, as the caret was at the end and no space is
    // added.
    EXPECT_EQ(textView()->rawText(), QStringLiteral("See [Alpha offer](message://%3Calpha@example.com%3E)"
                                                    "[Email](message://%3Cnosubject@x%3E)"));
}

TEST_F(EmailLinkPanelTest, EveryShowStartsAFreshSearch) {
    EmailLinkPanel::shared().show();
    EmailLinkPicker* first = search(QStringLiteral("alpha"));
    ASSERT_EQ(first->results().size(), 1u);
    focusEditor();
    EmailLinkPanel::shared().show();
    QApplication::processEvents();
    EmailLinkPicker* second = EmailLinkPanel::shared().picker();
    // Compared by address only; the first picker may be gone by now and must not be used.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->field()->text().isEmpty());
    // The fresh search has no words, and the fake store answers that with no emails.
    EXPECT_TRUE(second->results().empty());
}

TEST_F(EmailLinkPanelTest, InsertsNothingWhenTheNoteMovedOnOrTheEmailHasNoMessageID) {
    // Another email shown since the panel opened.
    EmailLinkPanel::shared().show();
    EmailLinkPicker* picker = search(QStringLiteral("alpha"));
    select(QStringLiteral("c"));
    // A session is open, so the link is refused for belonging to another note and not for want of
    // one.
    ASSERT_TRUE(model.session());
    picker->linkButton()->click();
    EXPECT_FALSE(EmailLinkPanel::shared().isVisible());
    EXPECT_EQ(textView()->rawText(), QString());

    // An email known only by its fingerprint.
    focusEditor();
    EmailLinkPanel::shared().show();
    // The title stays "Alpha offer", so the search still finds this email; it is the linking that
    // has nothing to point to.
    store_.emails.front().identity =
        MessageIdentity::fingerprint(QStringLiteral("acct"), QStringLiteral("d"));
    picker = search(QStringLiteral("alpha"));
    picker->linkButton()->click();
    EXPECT_FALSE(EmailLinkPanel::shared().isVisible());
    EXPECT_EQ(textView()->rawText(), QString());
}

TEST_F(EmailLinkPanelTest, WithoutAStoreOrOnAFailureNothingMatches) {
    // The store's exception ends as an empty result with the usual text, and the panel stays
    // usable.
    store_.failing = true;
    EmailLinkPanel::shared().show();
    EmailLinkPicker* picker = search(QStringLiteral("alpha"));
    EXPECT_TRUE(picker->results().empty());
    EXPECT_EQ(picker->placeholder()->text(), QStringLiteral("No emails match."));

    EmailLinkPanel::shared().setSources(&model, {});
    focusEditor();
    EmailLinkPanel::shared().show();
    picker = search(QStringLiteral("alpha"));
    EXPECT_TRUE(picker->results().empty());
}

}  // namespace
}  // namespace vantel::test
