/*
 * Exercises the model behind an email's extras: attachments, the sender's person card, undoable
 * removal, opened copies and export. The fixture joins one model to in-memory stores, hand-driven
 * timers and a temporary folder, so waits and disk writes stay under the test's control. Tests
 * show an email first, then act on it and compare the model's list with what the store holds. The
 * two can differ on purpose, because a removed attachment leaves the list at once but stays stored
 * until its removal commits. Failures are read from the model's problem value, not from
 * exceptions.
 */
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/People/PersonProfileModel.h"
#include "ServiceCallsAtOnce.h"
#include "Support/Text.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Stands in for the desktop's opener: it records each path and launches nothing, so an empty list
// proves that a refused open never got this far.
class RecordingOpener final : public AttachmentOpening {
public:
    void open(const QString& path) override { opened << path; }
    QStringList opened;
};

ResolvedIdentity identityOf(const QString& id) {
    return {MessageIdentity::rfc(QStringLiteral("acct"), id + QStringLiteral("@example.com")), std::nullopt};
}

// The size is an exact byte count and the content is all 'x', so limits can be tested to the byte
// and an exported copy compared with the same fill.
IncomingFile fileOf(const QString& name, qsizetype size) {
    return {name, QStringLiteral("text/plain"), QByteArray(size, 'x')};
}

// Uses lstat, so a symbolic link would report itself and not its target. The mask drops the file
// type bits: a regular file's 0100600 becomes 0600. A failed lookup gives -1, which no permission
// value can equal.
int modeOf(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Every test gets its own stores, timers and folder, so nothing carries over from one test to the
// next.
class NoteExtras : public ::testing::Test {
protected:
    // Hands out raw pointers to the fixture's own members. It runs while the model member is being
    // initialized, so everything it touches must be declared above the model.
    NoteExtrasModel::Services services() {
        NoteExtrasModel::Services s;
        s.notes = &store;
        s.people = test::atOnce<PeopleServing>(organizer);
        s.opener = &opener;
        s.announcer = &announcer;
        s.timers = &timers;
        s.temporaryRoot = root.path();
        return s;
    }
    // Blocks until the email has loaded, so the lists can be read on the next line.
    void show(const QString& id,
              std::optional<QString> sender = QStringLiteral("Ann <ann@northwind.example>")) {
        QCoro::waitFor(model.show(identityOf(id), sender));
    }
    // Reads the store directly, past the model, and therefore still counts attachments that the
    // model is hiding.
    std::vector<NoteAttachment> stored(const QString& id) {
        return QCoro::waitFor(store.attachments(identityOf(id)));
    }
    // Has to match the folder name the model uses under the temporary root; the permission and
    // link tests look there.
    QString copies() const { return root.path() + QStringLiteral("/Vantel Attachments"); }

    test::TemporaryFolder root;
    InMemoryNoteStore store;
    InMemoryOrganizer organizer;
    RecordingOpener opener;
    RecordingAnnouncer announcer;
    ManualTimers timers;
    // Keep this member last. It is then built after the services it points to and destroyed before
    // them.
    NoteExtrasModel model{services()};
};

TEST_F(NoteExtras, AddsWithinTheLimitAndReportsTheRefusedOnes) {
    show("a");
    // The refused file sits in the middle to show that one refusal does not stop the rest. It is
    // one byte over 10 * 1,048,576 = 10,485,760.
    QCoro::waitFor(model.add({fileOf("one.txt", 1), fileOf("big.txt", 10'485'761), fileOf("three.txt", 3)}));
    ASSERT_EQ(model.attachments().size(), 2u);
    EXPECT_EQ(model.attachments()[0].name, QStringLiteral("one.txt"));
    EXPECT_EQ(model.attachments()[1].name, QStringLiteral("three.txt"));
    EXPECT_EQ(model.problem(), NoteExtrasModel::addProblem);

    // An add in which every file is accepted also clears the problem left by the add before it.
    QCoro::waitFor(model.add({fileOf("limit.bin", 10'485'760)}));
    EXPECT_EQ(model.attachments().size(), 3u) << "exactly 10,485,760 bytes is accepted";
    EXPECT_EQ(model.problem(), std::nullopt);

    QCoro::waitFor(model.add({fileOf("empty.txt", 0)}));
    EXPECT_EQ(model.problem(), NoteExtrasModel::addProblem) << "an empty file reads like an oversized one";
}

// The key comes from the sender text alone, so it exists even without an identity. Display name,
// quotes and letter case have no effect on it.
TEST_F(NoteExtras, SenderKeyFollowsTheAddressWithoutAnIdentity) {
    QCoro::waitFor(model.show(std::nullopt, QStringLiteral("\"Ann\" <ANN@Northwind.Example>")));
    EXPECT_EQ(model.senderKey(),
              SenderNormalizer::normalize(QStringLiteral("ann@northwind.example"))->senderKey);
    EXPECT_EQ(model.personCard(), std::nullopt);
    EXPECT_TRUE(model.attachments().empty());
    // The opposite case: an identity is present but the text holds no address, so the earlier key
    // must be dropped and not kept.
    QCoro::waitFor(model.show(identityOf("a"), QStringLiteral("no address here")));
    EXPECT_EQ(model.senderKey(), std::nullopt);
}

TEST_F(NoteExtras, PendingRemovalStaysHiddenAcrossASwitchAndCommitsAfterTheWait) {
    show("a");
    QCoro::waitFor(model.add({fileOf("one.txt", 1), fileOf("two.txt", 2)}));
    const NoteAttachment first = model.attachments()[0];
    QCoro::waitFor(model.removeUndoably(first));
    EXPECT_EQ(model.attachments().size(), 1u);
    EXPECT_EQ(announcer.texts().back(),
              NoteExtrasModel::removedMessage + QStringLiteral(". Undo is available."));

    // Returning to "a" loads its list again, so the pending removal has to be filtered out of what
    // the store returns: two stored, one shown.
    show("b");
    show("a");
    ASSERT_EQ(model.attachments().size(), 1u) << "still pending, still hidden";
    EXPECT_EQ(stored("a").size(), 2u) << "nothing deleted before the wait ends";
    // Moves the manual timers past the undo wait without real time passing; only then does the
    // deletion reach the store.
    timers.advance(8s);
    EXPECT_EQ(stored("a").size(), 1u);
    EXPECT_EQ(model.deletes().pending(), std::nullopt);
}

TEST_F(NoteExtras, UndoBringsTheAttachmentBackOnlyOnTheSameEmail) {
    show("a");
    QCoro::waitFor(model.add({fileOf("one.txt", 1), fileOf("two.txt", 2)}));
    QCoro::waitFor(model.removeUndoably(model.attachments()[0]));
    QCoro::waitFor(model.deletes().undo());
    EXPECT_EQ(model.attachments().size(), 2u);

    // This time the undo happens while "b" is shown. It cancels the deletion, but the attachment
    // must not appear in the list of "b"; it shows up when "a" is loaded again.
    QCoro::waitFor(model.removeUndoably(model.attachments()[0]));
    show("b");
    QCoro::waitFor(model.deletes().undo());
    EXPECT_TRUE(model.attachments().empty()) << "the other email's list is untouched";
    show("a");
    EXPECT_EQ(model.attachments().size(), 2u) << "never deleted";
}

TEST_F(NoteExtras, ASecondRemovalCommitsTheFirst) {
    show("a");
    QCoro::waitFor(model.add({fileOf("one.txt", 1), fileOf("two.txt", 2)}));
    // A copy, because the model's own list shrinks with each removal and both[1] is still needed
    // afterwards.
    const auto both = model.attachments();
    QCoro::waitFor(model.removeUndoably(both[0]));
    // Just one removal can be pending. The second one commits the first without any timer moving,
    // so the store keeps one file while the list is empty, with the second hidden.
    QCoro::waitFor(model.removeUndoably(both[1]));
    ASSERT_EQ(stored("a").size(), 1u);
    EXPECT_EQ(stored("a")[0].id, both[1].id);
    EXPECT_TRUE(model.attachments().empty());
}

// The attachment is a shell script on purpose: its type must not earn the copy an execute bit.
TEST_F(NoteExtras, OpenWritesAPrivateCopyAndReplacesItOnReopen) {
    show("a");
    QCoro::waitFor(
        model.add({{QStringLiteral("run.sh"), QStringLiteral("text/x-sh"), QByteArray("echo hi")}}));
    const NoteAttachment attachment = model.attachments()[0];
    QCoro::waitFor(model.open(attachment));
    ASSERT_EQ(opener.opened.size(), 1);
    const QString path = opener.opened[0];
    EXPECT_EQ(path, model.copyFolder(attachment.id) + QStringLiteral("/run.sh"));
    EXPECT_EQ(modeOf(copies()), 0700);
    // The file's parent is a folder for this one attachment, named through its id, and it must be
    // as private as the shared folder above it.
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700);
    EXPECT_EQ(modeOf(path), 0600) << "never executable";

    {
        // The inner scope closes the file, so the changed bytes are on disk before the attachment
        // is opened again.
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("changed");
    }
    // Reopening has to write the stored bytes over the edit and not reuse the file it finds.
    QCoro::waitFor(model.open(attachment));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("echo hi"));
    EXPECT_EQ(model.problem(), std::nullopt);

    NoteExtrasModel::clearOpenedCopies(root.path());
    EXPECT_FALSE(QFileInfo::exists(copies())) << "gone at the next start";
}

TEST_F(NoteExtras, ALinkAtTheCopiesFolderIsRefusedAndCleanUpLeavesItsTargetAlone) {
    test::TemporaryFolder elsewhere;
    QFile kept(elsewhere.file(QStringLiteral("kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
    kept.close();
    // The link takes the place of the copies folder before the model has created it, so a model
    // that followed links would write into the other folder.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(copies()).constData()),
        0);

    show("a");
    QCoro::waitFor(model.add({fileOf("one.txt", 1)}));
    QCoro::waitFor(model.open(model.attachments()[0]));
    EXPECT_EQ(model.problem(), NoteExtrasModel::openProblem);
    EXPECT_TRUE(opener.opened.isEmpty());
    // Folders are listed too, so even an empty per-attachment folder made through the link would
    // fail this.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("kept.txt")})
        << "nothing written through the link";

    // Clean-up removes the link itself and must not descend into the folder it points to.
    NoteExtrasModel::clearOpenedCopies(root.path());
    EXPECT_FALSE(QFileInfo(copies()).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.file(QStringLiteral("kept.txt"))));
}

TEST_F(NoteExtras, OpenReportsAMissingAttachment) {
    show("a");
    // The id is random and was never added, so the store has no bytes to give.
    QCoro::waitFor(model.open(NoteAttachment{QUuid::createUuid(), QStringLiteral("gone.txt"), {}, 1, {}}));
    EXPECT_EQ(model.problem(), NoteExtrasModel::openProblem);
    EXPECT_TRUE(opener.opened.isEmpty());
}

// The limit is 255 UTF-8 bytes, extension included. For the emoji name, 62 * 4 + 4 = 252 fits
// while 63 would need 256; for the combined one, 83 * 3 + 4 = 253 fits while 84 would need 256.
TEST_F(NoteExtras, CopyNamesFitTheFileSystem) {
    const QString emoji = QStringLiteral("\U0001F600");  // 4 bytes
    const QString combined = QStringLiteral("e\u0301");  // 3 bytes, one character
    struct Case {
        QString name;
        QString expected;  // empty: only the length and boundary rules
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("."), QStringLiteral("Attachment")},
        {QStringLiteral(".."), QStringLiteral("Attachment")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {emoji.repeated(70) + QStringLiteral(".png"), emoji.repeated(62) + QStringLiteral(".png")},
        {combined.repeated(100) + QStringLiteral(".txt"), combined.repeated(83) + QStringLiteral(".txt")},
        {QStringLiteral("a").repeated(300), QStringLiteral("a").repeated(255)},
        {QStringLiteral("x.") + QStringLiteral("y").repeated(300), QString()},
    };
    // Cutting must not split a character, so the result's length has to be a boundary in the
    // original name. The fallback name and names with a slash are exempt, since their length says
    // nothing about where a cut fell.
    for (const Case& c : cases) {
        const QString name = NoteExtrasModel::copyName(c.name);
        EXPECT_LE(Text::utf8Length(name), 255) << c.name.toStdString();
        EXPECT_TRUE(Text::characterBoundaries(c.name).contains(name.size()) ||
                    name == QStringLiteral("Attachment") || c.name.contains(QLatin1Char('/')));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected) << c.name.toStdString();
        }
    }
}

TEST_F(NoteExtras, ExportWritesTheBytesOrSaysItCouldNot) {
    show("a");
    QCoro::waitFor(model.add({fileOf("one.txt", 5)}));
    test::TemporaryFolder target;
    QCoro::waitFor(model.exportCopy(model.attachments()[0], target.file(QStringLiteral("copy.txt"))));
    QFile copy(target.file(QStringLiteral("copy.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(5, 'x'));
    EXPECT_EQ(model.problem(), std::nullopt);
    // The folder "missing" does not exist, so the file cannot be created and the export reports
    // its problem.
    QCoro::waitFor(model.exportCopy(model.attachments()[0], target.file(QStringLiteral("missing/copy.txt"))));
    EXPECT_EQ(model.problem(), NoteExtrasModel::exportProblem);
}

TEST_F(NoteExtras, CardIsTrimmedRemovedWhenBlankAndRefusedWhenTooLong) {
    show("a");
    EXPECT_EQ(model.personCard(), std::nullopt);
    QCoro::waitFor(model.savePersonCard(QStringLiteral("  Recruiter at Northwind \n")));
    EXPECT_EQ(model.personCard(), QStringLiteral("Recruiter at Northwind"));
    // Leaving and returning forces a load, which shows that the card came from the store and not
    // from the model's memory.
    show("b");
    show("a");
    EXPECT_EQ(model.personCard(), QStringLiteral("Recruiter at Northwind")) << "stored";

    // One over the limit of 100,000. The limit counts Unicode scalars: the 100,000 emoji saved
    // next take 200,000 UTF-16 units and are still accepted.
    QCoro::waitFor(model.savePersonCard(QStringLiteral("x").repeated(100'001)));
    EXPECT_EQ(model.problem(), NoteExtrasModel::cardProblem);
    EXPECT_EQ(model.personCard(), QStringLiteral("Recruiter at Northwind")) << "the old card stays";
    QCoro::waitFor(model.savePersonCard(QStringLiteral("\U0001F600").repeated(100'000)));
    EXPECT_EQ(Text::scalarCount(*model.personCard()), 100'000);

    // A card that trims to nothing is removed, not stored as empty text, and showing the email
    // again confirms it.
    QCoro::waitFor(model.savePersonCard(QStringLiteral(" \n ")));
    EXPECT_EQ(model.personCard(), std::nullopt);
    show("a");
    EXPECT_EQ(model.personCard(), std::nullopt);
}

// With no services supplied, loading stays quiet and leaves empty values, while an explicit open
// must still tell the user that it failed.
TEST_F(NoteExtras, WithoutStoresNothingLoadsAndOpenSaysSo) {
    NoteExtrasModel bare{NoteExtrasModel::Services{}};
    QCoro::waitFor(bare.show(identityOf("a"), QStringLiteral("ann@northwind.example")));
    EXPECT_TRUE(bare.attachments().empty());
    EXPECT_EQ(bare.personCard(), std::nullopt);
    EXPECT_EQ(bare.profile(), nullptr);
    QCoro::waitFor(bare.open(NoteAttachment{QUuid::createUuid(), QStringLiteral("a"), {}, 1, {}}));
    EXPECT_EQ(bare.problem(), NoteExtrasModel::openProblem);
}

}  // namespace
}  // namespace vantel
