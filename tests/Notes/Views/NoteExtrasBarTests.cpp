/*
 * Exercises the parts shown around a note, namely the sender card, the attachment chips and the
 * attach button, first in a bar on its own and then inside the note editor view. A NoteExtrasModel
 * over in-memory doubles sits behind the widgets, so a click travels through the model and returns
 * as a changed bar. A scripted chooser answers in place of the file panels. After an action the
 * tests usually pump the event loop before they look at the widgets, because a bar may rebuild its
 * children from queued work.
 */
#include "NoteViewFixture.h"

#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/Views/DirectOrganizerCaller.h"
#include "Notes/Views/NoteExtrasBar.h"
#include "ServiceCallsAtOnce.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantel::test {
namespace {

// Answers at once with whatever the test has put in files and saveTo, and records the prompt or
// suggested name it was given. The defaults, an empty list and no location, play the part of a
// cancelled panel. Set the answers before the click, since they are read during the call.
class AnsweringChooser final : public FileChoosing {
public:
    QStringList chooseFiles(QWidget*, const QString& prompt) override {
        prompts << prompt;
        return files;
    }
    std::optional<QString> chooseSaveLocation(QWidget*, const QString& suggestedName) override {
        suggested << suggestedName;
        return saveTo;
    }
    QStringList files;
    std::optional<QString> saveTo;
    QStringList prompts;
    QStringList suggested;
};

// Several passes give work that was queued during an earlier pass its own turn. This is a fixed
// number of rounds and waits for no condition, so something tied to a later timer may still be
// outstanding afterwards.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The returned path names a file of exactly size bytes. The local QFile closes when the function
// returns, which flushes its buffer, so the caller can read the full content straight away.
QString writeFile(const TemporaryFolder& folder, const QString& name, qsizetype size) {
    QFile file(folder.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return file.fileName();
}

// Writing a separator as "-" lets one list comparison check the texts, their order and their
// grouping together.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

const ResolvedIdentity shownEmail{
    MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m@example.com")), std::nullopt};

class ExtrasBar : public ::testing::Test {
protected:
    // Runs from the initializer of extras, so it may touch only members declared above that one.
    // The model receives plain pointers to store and opener, which therefore have to outlive it.
    NoteExtrasModel::Services services() {
        NoteExtrasModel::Services s;
        s.notes = &store;
        s.people = atOnce<PeopleServing>(people);
        s.opener = &opener;
        s.temporaryRoot = copies.path();
        return s;
    }
    // Passing {} to make instead keeps the option defaults, under which the attach button is
    // present; flags(false) takes it away.
    static NoteExtrasBar::Options flags(bool editable, bool attachmentsOnly = false) {
        NoteExtrasBar::Options options;
        options.editable = editable;
        options.attachmentsOnly = attachmentsOnly;
        return options;
    }
    // Replaces the bar while keeping the model, so a test can view the same state under other
    // options. Widget pointers taken from an earlier bar dangle after this call. The chooser is
    // set here, overriding any the caller supplied, so no real panel can open.
    NoteExtrasBar& make(NoteExtrasBar::Options options) {
        options.files = &chooser;
        bar = std::make_unique<NoteExtrasBar>(extras, std::move(options));
        bar->resize(420, 200);
        bar->show();
        settle();
        return *bar;
    }
    // Blocks until the model has finished loading, then lets an existing bar catch up. It also
    // works before make, in which case the bar is built from state that is already loaded.
    void show(std::optional<QString> sender) {
        QCoro::waitFor(extras.show(shownEmail, std::move(sender)));
        settle();
    }
    // Goes straight to the model rather than through the button and chooser, which lets a test add
    // an attachment before a bar exists or while the bar is read-only.
    void attach(const QString& name, const QString& type = QStringLiteral("text/plain")) {
        QCoro::waitFor(extras.add({{name, type, QByteArray("data")}}));
        settle();
    }

    // Records the path instead of launching a program, so the test can check what would have been
    // opened.
    class NoOpener final : public AttachmentOpening {
    public:
        void open(const QString& path) override { opened << path; }
        QStringList opened;
    } opener;
    TemporaryFolder copies;
    InMemoryNoteStore store;
    InMemoryOrganizer people;
    AnsweringChooser chooser;
    // Must stay below the doubles and copies, because services() takes their addresses and path
    // while this member is being constructed.
    NoteExtrasModel extras{services()};
    // Declared last so that it is destroyed first, while the model it was built on still exists.
    std::unique_ptr<NoteExtrasBar> bar;
};

TEST_F(ExtrasBar, RowsFollowTheSenderTheAttachmentsAndTheFlags) {
    show(std::nullopt);
    make({});
    EXPECT_EQ(bar->cardArea(), nullptr) << "no sender key, no card";
    ASSERT_NE(bar->attachButton(), nullptr);
    EXPECT_TRUE(bar->chips().isEmpty());

    make(flags(false));
    EXPECT_EQ(bar->attachButton(), nullptr);
    EXPECT_TRUE(bar->chips().isEmpty()) << "no attachments row at all";

    show(QStringLiteral("Ann <ann@northwind.example>"));
    attach(QStringLiteral("notes.txt"));
    make(flags(false));
    ASSERT_NE(bar->cardArea(), nullptr);
    // Turning editable off treats the two buttons differently: the card's edit button stays but is
    // disabled, while the attach button is absent altogether.
    EXPECT_FALSE(bar->editButton()->isEnabled());
    EXPECT_TRUE(bar->profileButton()->isEnabled());
    EXPECT_EQ(bar->editButton()->text(), QStringLiteral("Add…"));
    EXPECT_EQ(bar->cardText()->text(), QStringLiteral("No note about this sender"));
    ASSERT_EQ(bar->chips().size(), 1);
    EXPECT_EQ(menuTexts(bar->chips()[0]->contextMenu()), (QStringList{"Open", "Save a Copy…"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->chips()[0])->actionInterface()->actionNames(),
              (QStringList{"Press", "ShowMenu", "Save a copy"}));

    // attachmentsOnly takes precedence over editable for the card and the attach button, yet
    // editable still counts for the chips, which gain Remove in the menu and among the accessible
    // actions.
    make(flags(true, true));
    EXPECT_EQ(bar->cardArea(), nullptr);
    EXPECT_EQ(bar->attachButton(), nullptr);
    ASSERT_EQ(bar->chips().size(), 1);
    EXPECT_EQ(menuTexts(bar->chips()[0]->contextMenu()),
              (QStringList{"Open", "Save a Copy…", "-", "Remove"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->chips()[0])->actionInterface()->actionNames(),
              (QStringList{"Press", "ShowMenu", "Save a copy", "Remove"}));
}

TEST_F(ExtrasBar, AttachFileSkipsWhatCannotBeReadAndSaysSo) {
    show(std::nullopt);
    make({});
    TemporaryFolder folder;
    // A FIFO would block a plain read forever; it is skipped like a folder.
    const QString fifo = folder.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The limit is inclusive: 10 × 1024 × 1024 = 10'485'760 bytes is accepted and one byte more is
    // refused. Placing limit.bin after big.bin also shows that a refused file does not stop the
    // ones behind it.
    chooser.files = {writeFile(folder, "a.txt", 3), writeFile(folder, "big.bin", 10'485'761),
                     writeFile(folder, "limit.bin", 10'485'760), folder.path(), fifo};
    bar->attachButton()->click();
    settle();
    EXPECT_EQ(chooser.prompts, QStringList{"Attach"});
    ASSERT_EQ(bar->chips().size(), 2);
    EXPECT_EQ(bar->chips()[0]->attachment().name, QStringLiteral("a.txt"));
    EXPECT_EQ(bar->chips()[1]->attachment().name, QStringLiteral("limit.bin"));
    ASSERT_NE(bar->noticeLine(), nullptr);
    EXPECT_EQ(bar->noticeLine()->text(), NoteExtrasModel::addProblem);

    chooser.files.clear();
    bar->attachButton()->click();
    settle();
    EXPECT_EQ(bar->chips().size(), 2) << "a cancelled panel changes nothing";
}

TEST_F(ExtrasBar, ChipsShowTheKindAndAMiddleElidedLabel) {
    // Both MIME types and dotted type names are recognised, letter case is ignored, and an unknown
    // type falls back to "doc".
    const std::pair<const char*, const char*> kinds[] = {
        {"image/png", "photo"}, {"public.jpeg", "photo"}, {"IMAGE/SVG+XML", "photo"},
        {"text/plain", "doc"},  {"public.data", "doc"},   {"application/x-unknown", "doc"},
    };
    for (const auto& [type, symbol] : kinds) EXPECT_EQ(AttachmentChip::symbolFor(type), symbol) << type;

    const QFontMetrics metrics(QApplication::font());
    const QString name =
        QStringLiteral("Quarterly-report-") + QStringLiteral("x").repeated(200) + QStringLiteral(".pdf");
    // The name has 17 + 200 + 4 = 221 characters, far too wide for 180 pixels. The ellipsis must
    // therefore shorten the name while its start and the size at the end stay readable.
    const QString label = AttachmentChip::label(name, 1'500'000, metrics, 180);
    EXPECT_TRUE(label.startsWith(QStringLiteral("Quarterly")));
    EXPECT_TRUE(label.endsWith(AttachmentChip::sizeText(1'500'000)));
    EXPECT_TRUE(label.contains(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(label), 180);
    // SI units count in thousands, so 1'500'000 bytes is 1.5 MB, written the way the current
    // locale does.
    EXPECT_EQ(AttachmentChip::sizeText(1'500'000),
              QLocale().formattedDataSize(1'500'000, 1, QLocale::DataSizeSIFormat));

    show(std::nullopt);
    attach(name, QStringLiteral("application/pdf"));
    make({});
    ASSERT_EQ(bar->chips().size(), 1);
    EXPECT_LE(bar->chips()[0]->sizeHint().width(), AttachmentChip::maxLabelWidth);
    // The tooltip carries the full name, which the shortened label no longer shows.
    EXPECT_EQ(bar->chips()[0]->toolTip(), QStringLiteral("Open a copy of ") + name);
}

TEST_F(ExtrasBar, ChipOpensSavesAndRemovesThroughTheModel) {
    show(std::nullopt);
    attach(QStringLiteral("notes.txt"));
    make({});
    bar->chips()[0]->click();
    settle();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].endsWith(QStringLiteral("/notes.txt")));

    TemporaryFolder target;
    // saveCopy asks the chooser during the call, so the destination has to be in place first.
    chooser.saveTo = target.file(QStringLiteral("saved.txt"));
    bar->chips()[0]->saveCopy();
    settle();
    EXPECT_EQ(chooser.suggested, QStringList{"notes.txt"});
    EXPECT_TRUE(QFile::exists(*chooser.saveTo));

    QMenu* menu = bar->chips()[0]->contextMenu();
    // The action is found by its object name, so this step does not depend on the visible menu
    // text.
    menu->findChild<QAction*>(QStringLiteral("remove"))->trigger();
    settle();
    EXPECT_TRUE(bar->chips().isEmpty());
    // The chip disappears at once, but the model still holds the deletion as pending.
    EXPECT_TRUE(extras.deletes().pending().has_value());
}

TEST_F(ExtrasBar, CardEditorSavesRemovesAndReportsARefusal) {
    show(QStringLiteral("ann@northwind.example"));
    make({});
    bar->editButton()->click();
    ASSERT_NE(bar->cardEditor(), nullptr);
    EXPECT_EQ(bar->cardRemoveButton(), nullptr) << "Remove only while a card exists";
    // The surrounding spaces and the newline are there to be trimmed: the card afterwards shows
    // the bare sentence.
    bar->cardDraft()->setPlainText(QStringLiteral("  Recruiter, replies fast \n"));
    bar->cardSaveButton()->click();
    settle();
    EXPECT_EQ(bar->cardEditor(), nullptr);
    EXPECT_EQ(bar->cardText()->text(), QStringLiteral("Recruiter, replies fast"));
    EXPECT_EQ(bar->editButton()->text(), QStringLiteral("Edit…"));

    bar->editButton()->click();
    EXPECT_EQ(bar->cardDraft()->toPlainText(), QStringLiteral("Recruiter, replies fast"));
    ASSERT_NE(bar->cardRemoveButton(), nullptr);
    // A draft of 100'001 characters is refused. The earlier card text must survive that, with the
    // notice as the sign of failure.
    bar->cardDraft()->setPlainText(QStringLiteral("x").repeated(100'001));
    bar->cardSaveButton()->click();
    settle();
    EXPECT_EQ(bar->cardEditor(), nullptr) << "closes whether or not the save worked";
    ASSERT_NE(bar->noticeLine(), nullptr);
    EXPECT_EQ(bar->noticeLine()->text(), QStringLiteral("The card couldn't be saved."));
    EXPECT_EQ(bar->cardText()->text(), QStringLiteral("Recruiter, replies fast"));

    bar->editButton()->click();
    // Saving a draft of nothing but whitespace removes the card, so the placeholder text comes
    // back.
    bar->cardDraft()->setPlainText(QStringLiteral(" \n\t"));
    bar->cardSaveButton()->click();
    settle();
    EXPECT_EQ(bar->cardText()->text(), QStringLiteral("No note about this sender"));
}

// The note window: files pasted into the note become attachments, shown in the
// attachments-only bar under the note, and the sender card in the inspector.
class NoteWindowExtras : public NoteViewFixture {
protected:
    NoteEditorView& makeWithExtras(QSize size) {
        NoteEditorView::Options options;
        options.extras = &extras;
        options.organizer = &organizer;
        options.files = &chooser;
        return makeView(std::move(options), {}, size);
    }
    // The note is stored before the selection so that selecting loads it. The sender has to be set
    // on the message beforehand too, because the selection is what carries it to the view.
    void showFromAnn(const QString& name) {
        storeNote(name, QStringLiteral("note"));
        SelectedMessage message = selectedMessage(name);
        message.sender = Field<QString>::value(QStringLiteral("Ann <ann@northwind.example>"));
        select(MailAccess::message(message));
        settle();
    }

    TemporaryFolder copies;
    InMemoryOrganizer organizerStore{clock};
    std::shared_ptr<vantel::testing::DirectOrganizerCaller> caller =
        std::make_shared<vantel::testing::DirectOrganizerCaller>(organizerStore);
    MessageOrganizerModel organizer{caller};
    AnsweringChooser chooser;
    // The services are given by position, so a change to the order of fields in Services has to be
    // repeated here. The store and timers come from the base fixture, which is constructed before
    // this member.
    NoteExtrasModel extras{NoteExtrasModel::Services{
        &store.inner, atOnce<PeopleServing>(organizerStore), {}, nullptr, nullptr, &timers, copies.path()}};
};

TEST_F(NoteWindowExtras, PastedFilesBecomeChipsUnderTheNoteAndTheSenderSitsInTheInspector) {
    makeWithExtras({480, 560});
    showFromAnn("a");
    EXPECT_TRUE(extras.senderKey().has_value());
    EXPECT_EQ(view->attachmentsBar(), nullptr) << "no attachments, no bar under the note";
    ASSERT_NE(view->detailsChip(), nullptr) << "the sender card is in the details popover";
    EXPECT_EQ(view->detailsChip()->toolTip(), QStringLiteral("The sender and attachments"));

    TemporaryFolder folder;
    // The clipboard takes ownership of the mime data, so it must not be deleted here. It holds
    // just a URL, which means the folder has to exist until the paste has read the file.
    auto* pasted = new QMimeData;
    pasted->setUrls({QUrl::fromLocalFile(writeFile(folder, "shot.png", 10))});
    QApplication::clipboard()->setMimeData(pasted);
    view->editor()->textView()->paste();
    settle();
    ASSERT_EQ(extras.attachments().size(), 1u);
    ASSERT_NE(view->attachmentsBar(), nullptr);
    EXPECT_TRUE(view->attachmentsBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->attachmentsBar()->chips().size(), 1);
    EXPECT_EQ(view->attachmentsBar()->attachButton(), nullptr);
    EXPECT_EQ(storedContent("a"), QStringLiteral("note")) << "the paste did not go into the text";

    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    // The preference alone is not enough: the view must also be wide enough for the inspector, and
    // 480 pixels was too narrow.
    view->resize(700, 560);
    settle();
    ASSERT_TRUE(view->isInspectorShown());
    EXPECT_TRUE(view->inspectorSections().contains(QStringLiteral("This Sender")));
    ASSERT_NE(view->inspectorExtrasBar(), nullptr);
    EXPECT_NE(view->inspectorExtrasBar()->cardArea(), nullptr);
    EXPECT_FALSE(view->attachmentsBar()->isVisibleTo(view.get())) << "the inspector holds them instead";
}

}  // namespace
}  // namespace vantel::test
