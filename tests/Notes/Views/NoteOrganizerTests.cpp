/*
 * Checks where the note editor view puts a message's lists and tags, and when it offers them at
 * all. View size and preferences choose between the row above the note, the inspector and a
 * details popover. The organizer model supplies the content by loading the shown email's subject
 * through a direct caller from an in-memory store. Tests that write to that store themselves must
 * show the subject again before the view can reflect the change. The final test saves pictures of
 * these layouts.
 */
#include "NoteViewFixture.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/Views/ChainMenuButton.h"
#include "Notes/Organizer/Views/DirectOrganizerCaller.h"
#include "Notes/Organizer/Views/TagStatusBar.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScrollArea>

using namespace vantel;
using namespace vantel::test;

namespace {

class NoteOrganizer : public NoteViewFixture {
protected:
    // The preference is written before the view is built, so the view starts out with it. Advanced
    // organising is on unless a test turns it off.
    NoteEditorView& makeOrganizedView(QSize size, bool advanced = true) {
        preferences->defaults().set(NoteEditorView::advancedOrganisingKey, advanced);
        NoteEditorView::Options options;
        options.organizer = &organizer;
        return makeView(std::move(options), {}, size);
    }
    void resizeTo(QSize size) {
        view->resize(size);
        QApplication::processEvents();
    }
    // Accepts null, since the view may not have created a widget that it does not offer.
    // isVisibleTo leaves the visibility of the window itself out of the question.
    bool shown(const QWidget* widget) const { return widget != nullptr && widget->isVisibleTo(view.get()); }

    // These three members build on one another in declaration order: the caller refers to the
    // store and the model holds the caller. The clock comes from the base fixture, so it exists
    // already.
    InMemoryOrganizer organizerStore{clock};
    std::shared_ptr<vantel::testing::DirectOrganizerCaller> caller =
        std::make_shared<vantel::testing::DirectOrganizerCaller>(organizerStore);
    MessageOrganizerModel organizer{caller};
};

}  // namespace

TEST_F(NoteOrganizer, ChipRowGivesWayToTheInspectorAndTheTagsToTheDetailsPopover) {
    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    makeOrganizedView({640, 560});
    showNote("a", "A's note");
    struct Case {
        QSize size;
        bool inspector;
        bool tagsInRow;
        bool details;
    };
    // With the inspector preference on, a width above 640 shows the inspector at either height. At
    // 640 the height decides: 480 keeps the tags in the row, while 479 moves them behind the
    // details chip.
    const std::vector<Case> cases{
        {{640, 560}, false, true, false}, {{641, 560}, true, false, false}, {{640, 479}, false, false, true},
        {{640, 480}, false, true, false}, {{641, 479}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        resizeTo(c.size);
        EXPECT_EQ(view->isInspectorShown(), c.inspector);
        EXPECT_EQ(shown(view->chipRowSlot()), !c.inspector);
        // Demands the lists button only while the inspector is hidden; with the inspector up, the
        // check passes either way.
        EXPECT_TRUE(shown(view->chipListsButton()) || c.inspector);
        EXPECT_EQ(shown(view->tagsBarSlot()), c.tagsInRow);
        EXPECT_EQ(shown(view->detailsChip()), c.details);
        EXPECT_EQ(shown(view->inspectorColumn()), c.inspector);
    }
    // The loop ends at 641x479, so the inspector is still showing when its sections and gutters
    // are read.
    EXPECT_EQ(view->inspectorSections(), (QStringList{"Lists", "Tags"}));
    EXPECT_EQ(view->chipListsButton()->text(), "Add to List");
    EXPECT_EQ(view->tagBar()->gutter(), NoteEditorView::gutter(preferences->density()));
    EXPECT_EQ(view->inspectorTagBar()->gutter(), 12);
    EXPECT_TRUE(view->tagBar()->showsTracking()) << "the note window offers the status and due day";
}

TEST_F(NoteOrganizer, DetailsChipOpensThePopoverOnlyWhileItHoldsTheTags) {
    makeOrganizedView({640, 479});
    showNote("a", "A's note");
    ASSERT_TRUE(shown(view->detailsChip()));
    EXPECT_EQ(view->detailsChip()->toolTip(), "Tags, the sender and attachments");
    view->detailsChip()->click();
    ASSERT_NE(view->detailsPopover(), nullptr);
    EXPECT_TRUE(view->detailsPopover()->isVisible());
    EXPECT_EQ(view->detailsPopover()->width(), NoteEditorView::detailsPopoverWidth);
    ASSERT_NE(view->popoverTagBar(), nullptr);
    EXPECT_TRUE(view->popoverTagBar()->isVisible());

    // One more pixel of height brings the tags back into the row, which leaves the popover without
    // content.
    resizeTo({640, 480});
    QApplication::processEvents();
    EXPECT_EQ(view->detailsPopover(), nullptr) << "an empty popover never stays up";
    EXPECT_FALSE(shown(view->detailsChip()));
}

TEST_F(NoteOrganizer, ListsAndTagsAreOfferedByTheirRules) {
    makeOrganizedView({640, 560}, false);
    showNote("a", "A's note");
    EXPECT_EQ(view->chipListsButton(), nullptr) << "no lists and advanced organising off";
    EXPECT_NE(view->tagBar(), nullptr);
    // Writing to the store directly does not tell the model, so the same subject is shown again to
    // load the new list.
    organizerStore.createChain("Job hunt", std::nullopt);
    QCoro::waitFor(organizer.show(organizer.subject()));
    ASSERT_NE(view->chipListsButton(), nullptr) << "the first list makes the button appear";
    EXPECT_TRUE(shown(view->chipListsButton()));

    // With no email shown there are no tags to offer, and so no details either.
    select(MailAccess::noSelection());
    QApplication::processEvents();
    EXPECT_EQ(organizer.subject(), OrganizerSubject::none());
    EXPECT_EQ(view->tagBar(), nullptr);
    EXPECT_EQ(view->detailsChip(), nullptr);
    EXPECT_TRUE(view->inspectorSections().isEmpty()) << "the lists went with the subject";
}

TEST_F(NoteOrganizer, LoadFollowsTheShownEmailAndTheCoveredStateAndSwitchingDisables) {
    makeOrganizedView({640, 560});
    showNote("a", "A's note");
    ASSERT_TRUE(organizer.subject().identity);
    EXPECT_EQ(*organizer.subject().identity, identityOf("a"));
    EXPECT_TRUE(organizer.subject().noteID);
    // Showing the note has already caused some calls, so the test compares against this count
    // rather than a fixed number.
    const int calls = caller->calls;
    view->setInert(true);
    EXPECT_GT(caller->calls, calls) << "covering reloads too";
    const int covered = caller->calls;
    view->setInert(false);
    EXPECT_GT(caller->calls, covered);

    // Holding the store keeps the switch to "b" unfinished, which makes the state in between
    // observable. Both controls must be disabled then, and the lists button comes back once the
    // load is released.
    store.hold = true;
    select("b");
    ASSERT_TRUE(model.isSwitching());
    EXPECT_FALSE(view->chipListsButton()->isEnabled());
    EXPECT_FALSE(view->tagBar()->isEnabled());
    store.releaseAll();
    QApplication::processEvents();
    EXPECT_EQ(*organizer.subject().identity, identityOf("b"));
    EXPECT_TRUE(view->chipListsButton()->isEnabled());
}

// Screenshots for people to look at: the chip row, the inspector and the details popover.
TEST_F(NoteOrganizer, Snapshots) {
    // The font is fixed before the view exists so that its text is laid out with it from the
    // start.
    ViewSnapshot::pinFont();
    const ChainRecord jobs = organizerStore.createChain("Job hunt", std::nullopt);
    const TagRecord urgent = organizerStore.createTag("Urgent", std::nullopt);
    organizerStore.createTag("Follow up", std::nullopt);
    makeOrganizedView({640, 560});
    // With reduced motion a picture is less likely to catch a transition halfway.
    KitEnvironment::setReducesMotion(view.get(), true);
    showNote("a", "- [ ] Confirm Tuesday 10:00");
    // The note ID is available only after showNote has given the model a subject, so the store is
    // filled here and not at the top. The store is written behind the model's back, hence the
    // second show below.
    organizerStore.addNote(identityOf("a").primary, std::nullopt, *organizer.subject().noteID);
    organizerStore.addItem(jobs.id, identityOf("a"), {});
    organizerStore.attachTag(urgent.id, *organizer.subject().noteID);
    organizerStore.setStatus(TrackerStatus::waiting, "2026-12-20", *organizer.subject().noteID);
    QCoro::waitFor(organizer.show(organizer.subject()));
    // Pumps events so that a changed notice, preference or size reaches the widgets before the
    // picture is taken. Only a non-empty file is required; the image itself is not compared with
    // anything.
    auto snap = [&](QWidget& widget, const QString& name, QSize size) {
        for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
        EXPECT_GT(QFileInfo(ViewSnapshot::save(widget, name, size)).size(), 0);
    };
    snap(*view, "organizer-chip-row", {640, 560});
    organizer.setNotice(OrganizerNotice::noteRequired);
    snap(*view, "organizer-tags-attention", {640, 560});
    organizer.setNotice(OrganizerNotice::failure);
    snap(*view, "organizer-tags-error", {640, 560});
    // The notice stays until it is replaced, so it is cleared here to keep it out of the remaining
    // pictures.
    organizer.setNotice(std::nullopt);
    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    snap(*view, "organizer-inspector", {900, 560});
    preferences->defaults().set(NoteEditorView::showsInspectorKey, false);
    // A height of 470 is below the 480 needed for the tags row. With the inspector preference off
    // as well, the tags go to the details chip that is clicked next.
    resizeTo({640, 470});
    view->detailsChip()->click();
    ASSERT_NE(view->detailsPopover(), nullptr);
    snap(*view->detailsPopover(), "organizer-details-popover", {});
}
