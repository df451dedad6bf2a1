/*
 * Checks the Markdown import from its text rules up to whole runs over real files. The first tests
 * feed strings to the steps that split off front matter, find the Message-ID and word the summary.
 * The fixture then writes files to a temporary folder, runs the import against an in-memory note
 * store and a map of known emails, and compares the report and the stored notes. The last tests
 * look only at which files a choice leads to, and in what order.
 */
#include "Backup/MarkdownImport.h"
#include "Doubles/InMemoryNoteStore.h"
#include "MarkdownTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantel::test {
namespace {

using Import = MarkdownImport;

ResolvedIdentity email(const QString& account, const QString& id) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

// Front matter counts only when an opening and a closing fence are both there; the body after it
// gets plain LF line ends.
TEST(MarkdownImportText, SplitsFrontMatterOnlyBetweenTwoFences) {
    // The closing fence may have blanks around it. The empty line after it belongs to the body,
    // which is why the body starts with a newline.
    EXPECT_EQ(Import::split("---\nmessage_id: <a@b>\n  ---  \n\nBody\r\n"),
              (Import::Split{{"message_id: <a@b>"}, "\nBody\n"}));
    EXPECT_EQ(Import::split("---\r\nk: v\r\n---\r\nx\r\ny"), (Import::Split{{"k: v"}, "x\ny"}));
    // Without front matter the text stays exactly as read, CR LF included.
    EXPECT_EQ(Import::split("one\r\ntwo"), (Import::Split{{}, "one\r\ntwo"}));
    // An opening fence without a closing one is ordinary text, so nothing of the note is lost.
    EXPECT_EQ(Import::split("---\nno end"), (Import::Split{{}, "---\nno end"}));
}

TEST(MarkdownImportText, FindsTheMessageIDByLineThenByLink) {
    // 988 letters and the 10 characters of the ending make 998, the longest ID that is accepted;
    // the case with one more letter in front gives none.
    const QString long998 = QString(988, 'a') + "@example.c";  // 998 characters
    // A front matter line wins over a link. Its key may be written in any of these spellings, and
    // a line with an empty value or a space in the ID is passed over for the next one, so second@b
    // is found on the third line. A link must be lower case with brackets, which may be
    // percent-encoded. The accent case shows that a letter and a combining mark are joined into
    // one character.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"---\nmessage_id: <a@b.c>\n---\n", "a@b.c"},
        {"---\nMessage-ID: \"a@b.c\"\n---\n", "a@b.c"},
        {"---\nmessageid: 'a@b.c'\n---\n", "a@b.c"},
        {"---\nmessage_id:\nmessage_id: <x y@b>\nmessage-id: second@b\n---\n", "second@b"},
        {"---\n:message_id\nmessage_id: <x y@b>\n---\nsee message:<link@b.c>", "link@b.c"},
        {"Reply to message://%3Cenc%40x.y%3e please", "enc@x.y"},
        {"message:%3cA@B%3E", "A@B"},
        {"message:<bad%zz@x>", "bad%zz@x"},  // an escape that does not decode stays as written
        {"message:no-brackets@x", std::nullopt},
        {"MESSAGE:<caps@x>", std::nullopt},
        {"message:<first-no-at> then message:<second@x>", std::nullopt},  // only the first match
        {"---\nmessage_id: <no-at-sign>\n---\n", std::nullopt},
        {"---\nmessage_id: " + long998 + "\n---\n", long998},
        {"---\nmessage_id: a" + long998 + "\n---\n", std::nullopt},
        {"---\nmessage_id: Cafe\u0301@x\n---\n", QString("Caf\u00E9@x")},
        {"plain text", std::nullopt},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(Import::messageID(text), id) << text.left(60).toStdString();
}

TEST(MarkdownImportText, SummarisesCountsAndNames) {
    Import::Report report;
    EXPECT_EQ(report.summary(), "0 notes imported.");
    report.imported = 1;
    report.appended = 2;
    // Nine names against a limit of eight: the summary lists n1.md to n8.md and counts the rest as
    // 1 more.
    for (int i = 1; i <= 9; ++i) report.noLink.push_back(QString("n%1.md").arg(i));
    report.notSeen = {"s.md"};
    report.failed = {"f.md", "g.md"};
    // Lists without files, here the one for texts that are too long, leave no paragraph. One note
    // is written in the singular.
    EXPECT_EQ(
        report.summary(),
        "1 note imported, 2 added under existing notes.\n\n"
        "No link to an email (9): n1.md, n2.md, n3.md, n4.md, n5.md, n6.md, n7.md, n8.md and 1 more\n\n"
        "Vantel hasn't seen the email yet (1): s.md. Open each email once with Vantel running, then import "
        "again.\n\n"
        "Couldn't be read or saved (2): f.md, g.md");
}

class MarkdownImportRun : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InMemoryNoteStore notes;
    // These are the emails that the lookup can find. An ID outside the map counts as not seen.
    std::map<QString, ResolvedIdentity> known{{"a@x", email("acc", "a@x")}, {"b@x", email("acc", "b@x")}};
    int lookups = 0;

    Import::Report import(const QStringList& chosen) {
        return await(Import::run(
            chosen, notes, [this](Import::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
                const QString id = name.messageID;
                ++lookups;
                // Stands for a lookup that breaks, as opposed to one that finds nothing; the error
                // travels through the task to the import.
                if (id == "throws@x") throw std::runtime_error("lookup failed");
                const auto found = known.find(id);
                co_return found == known.end() ? std::nullopt : std::optional(found->second);
            }));
    }
    QString noteOf(const QString& id) {
        const auto note = await(notes.note(email("acc", id)));
        // The marker tells a missing note from an empty one.
        return note ? note->content : "<none>";
    }
    QString file(const QString& name, const QByteArray& bytes) {
        writeFile(folder.file(name), bytes);
        return folder.file(name);
    }
};

TEST_F(MarkdownImportRun, ImportsAppendsAndSkipsWhatIsAlreadyThere) {
    const QString first = file("a.md", "---\nmessage_id: <a@x>\n---\n\n  Call back on Monday.  \n\n");
    auto report = import({first});
    EXPECT_EQ(report, (Import::Report{1, 0, {}, {}, {}, {}}));
    // Blanks and empty lines around the body are trimmed, and the front matter is not kept in the
    // note.
    EXPECT_EQ(noteOf("a@x"), "Call back on Monday.");

    report = import({first});
    // A body that the note already holds changes nothing: the file is in no count and in no list.
    EXPECT_EQ(report, Import::Report{});
    EXPECT_EQ(report.summary(), "0 notes imported.");

    await(notes.save("\n  Existing paragraph with Ask about pay inside.  \n", email("acc", "a@x")));
    // The note already contains the words Ask about pay, but the whole body, link line included,
    // is what has to be there. It is not, so the body is added after an empty line.
    file("b.md", "message:<a@x>\nAsk about pay");
    report = import({folder.file("b.md")});
    EXPECT_EQ(report.appended, 1);
    EXPECT_EQ(noteOf("a@x"), "Existing paragraph with Ask about pay inside.\n\nmessage:<a@x>\nAsk about pay");
}

// The number in front of each name fixes the order in which the files are handled and listed.
TEST_F(MarkdownImportRun, SortsEveryFileIntoItsList) {
    file("1-nolink.md", "no link here");
    file("2-unknown.md", "---\nmessage_id: other@x\n---\nbody");
    file("3-lookup-fails.md", "---\nmessage_id: throws@x\n---\nbody");
    // The byte E9 alone is not valid UTF-8, so the file fails although its link could be read.
    file("4-latin1.txt", "message:<a@x> caf\xE9");
    // The email is known, but a body of blanks leaves nothing to save, so this is a failure and
    // not an unseen email.
    file("5-empty-body.md", "---\nmessage_id: b@x\n---\n \n\t\n");
    file("6-too-long.md", "message:<b@x>\n" + QByteArray(100'001, 'x'));
    // This file shares its email with the two before it that save nothing. It therefore counts as
    // imported and not as added to a note.
    file("7-crlf.md", "message:<b@x>\r\nline one\r\nline two\r\n");
    const auto report = import({folder.path()});
    EXPECT_EQ(report.imported, 1);
    EXPECT_EQ(report.noLink, QStringList{"1-nolink.md"});
    EXPECT_EQ(report.notSeen, (QStringList{"2-unknown.md", "3-lookup-fails.md"}));
    EXPECT_EQ(report.failed, (QStringList{"4-latin1.txt", "5-empty-body.md"}));
    EXPECT_EQ(report.tooLong, QStringList{"6-too-long.md"});
    // There was no front matter, so the CR LF inside the text stays; only the line end after the
    // last line is trimmed.
    EXPECT_EQ(noteOf("b@x"), "message:<b@x>\r\nline one\r\nline two");
}

// A body no note can hold is named for its length, whether it has a link or not, and so is
// a body that would take its email's note past the limit; an unreadable file is not.
TEST_F(MarkdownImportRun, ABodyTooLongForANoteIsNamedForItsLength) {
    const QByteArray body(200'000, 'x');
    file("1-link.md", "message:<a@x>\n" + body);
    file("2-front-matter.md", "---\nmessage_id: <a@x>\n---\n" + body);
    file("3-no-link.md", body);
    file("4-latin1.md", "message:<a@x> caf\xE9");
    // The note has 99,990 characters. The new body has 34 and fits by itself, but with the empty
    // line between them the note would reach 100,026, past the limit of 100,000.
    await(notes.save(QString(99'990, 'n'), email("acc", "b@x")));
    file("5-past-the-note.md", "message:<b@x>\n" + QByteArray(20, 'y'));
    const auto report = import({folder.path()});
    EXPECT_EQ(report.tooLong,
              (QStringList{"1-link.md", "2-front-matter.md", "3-no-link.md", "5-past-the-note.md"}));
    EXPECT_TRUE(report.noLink.isEmpty());
    EXPECT_EQ(report.failed, QStringList{"4-latin1.md"});
    EXPECT_EQ(report.summary(),
              "0 notes imported.\n\n"
              "Too long for a note, which holds up to 100,000 characters (4): 1-link.md, 2-front-matter.md, "
              "3-no-link.md, 5-past-the-note.md\n\n"
              "Couldn't be read or saved (1): 4-latin1.md");
}

TEST_F(MarkdownImportRun, AnEmailTheOrganiserDoesNotKnowIsNotSeen) {
    // The lookup now answers with nothing instead of throwing; both end in the same list.
    known.erase("b@x");
    file("c.md", "message:<b@x> x");
    EXPECT_EQ(import({folder.file("c.md")}).notSeen, QStringList{"c.md"});
}

TEST_F(MarkdownImportRun, ReadsFourMebibytesAndNotOneByteMore) {
    const QByteArray head = "message:<a@x>\n";
    // The head takes 14 bytes, so the filling is shortened by its length and the file comes out
    // exactly at the limit. The next file has one byte more.
    file("exact.md", head + QByteArray(Import::maxFileBytes - head.size(), 'y'));
    file("over.md", head + QByteArray(Import::maxFileBytes - head.size() + 1, 'y'));
    EXPECT_EQ(Import::readBounded(folder.file("exact.md"))->size(), Import::maxFileBytes);
    EXPECT_EQ(Import::readBounded(folder.file("over.md")), std::nullopt);
    // The exact file is read, but no note holds it; the other is not read at all: both are too long.
    const auto report = import({folder.path()});
    EXPECT_EQ(report.tooLong, (QStringList{"exact.md", "over.md"}));
    EXPECT_TRUE(report.failed.isEmpty() && report.noLink.isEmpty());
}

TEST_F(MarkdownImportRun, AFifoOrASocketFailsAtOnce) {
    const QString fifo = folder.file("pipe.md");
    // Opening a FIFO to read normally blocks until somebody opens it to write. Nobody does here,
    // so an import that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray where = QFile::encodeName(folder.file("socket.md"));
    // A socket address has room for only a short path, and the copy below does not check it. The
    // strict comparison also leaves a zero byte at the end, since the structure starts zeroed.
    ASSERT_LT(where.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, where.constData(), static_cast<size_t>(where.size()));
    // Binding is what creates the socket file in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(sock, 1), 0);
    // Sorted last, this file shows that the import goes on after the two that failed.
    file("z.md", "message:<a@x> fine");
    const auto report = import({folder.path()});
    EXPECT_EQ(report.failed, (QStringList{"pipe.md", "socket.md"}));
    EXPECT_EQ(report.imported, 1);
    ::close(sock);
}

TEST_F(MarkdownImportRun, ChoosesFilesByExtensionSkippingHiddenAndLinkedFolders) {
    for (const char* name : {"a.MD", "b.Markdown", "c.TXT", "d.text", "e.md.bak", "sub/f.md",
                             "sub/deeper/g.txt", ".hidden.md", ".hiddendir/h.md", "sub/.i.md"})
        file(name, "x");
    // linked.md can be reached only through the link, so finding it would mean that the link was
    // followed.
    TemporaryFolder outside;
    writeFile(outside.file("linked.md"), "x");
    QFile::link(outside.path(), folder.file("link-to-folder"));
    const QStringList found =
        Import::files({folder.path(), folder.file(".hidden.md"), folder.file("gone.md")});
    QStringList names;
    for (const QString& path : found) names.push_back(path.mid(folder.path().size() + 1));
    // The order is by code point over the whole path: the dot comes before the letters, and
    // sub/deeper before sub/f.md.
    EXPECT_EQ(names,
              (QStringList{".hidden.md", "a.MD", "b.Markdown", "c.TXT", "sub/deeper/g.txt", "sub/f.md"}));
}

TEST_F(MarkdownImportRun, TakesTheFirstTwoThousandFoundSortedByCodePoints) {
    // Four digits with leading zeros make the order of the names the order of the numbers, so a
    // list that keeps the first 2000 of 2500 must end at 1999.
    for (int i = 0; i < 2500; ++i) file(QString("many/%1.md").arg(i, 4, 10, QChar('0')), "x");
    const QStringList found = Import::files({folder.file("many")});
    ASSERT_EQ(found.size(), 2000);
    EXPECT_TRUE(found.first().endsWith("/0000.md"));
    EXPECT_TRUE(found.last().endsWith("/1999.md"));
    // Code points, not UTF-16 units: U+FF5E sorts before U+1F600, whose surrogates are smaller.
    file("order/\uFF5E.md", "x");
    file("order/\U0001F600.md", "x");
    const QStringList ordered = Import::files({folder.file("order")});
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_TRUE(ordered[0].endsWith("\uFF5E.md"));
}

}  // namespace
}  // namespace vantel::test
