// Text from outside, through every door it comes in by: a local model's answer, a
// teammate's values, a tracker CSV, a Markdown import, a post to the bridge and the names
// of tags and lists. Each door stores what the one rule leaves.
#include "AwaitTask.h"
#include "Backup/MarkdownImport.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Mail/Bridge/GmailMessage.h"
#include "Mail/Bridge/OutlookSelection.h"
#include "Notes/Extras/TodoSuggestions.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/RemoteChangeRules.h"
#include "Notes/Organizer/TrackerImport.h"
#include "Support/Text.h"
#include "TestSupport.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace vantel::test {
namespace {

// One sample with the result expected from each kind of door. A one-line value and a longer text
// differ in what they keep, hence the two columns.
struct Hostile {
    const char* what;
    QString text;
    QString asLine;  // what a name, role, title or to-do keeps
    QString asBody;  // what a longer text keeps
    bool controls;   // holds a control that is not white space
};

// Direction controls go from a line but stay in a body, while NUL, BEL, escape and backspace go
// from both. Only the control itself is removed: ESC followed by "[31m" leaves "[31m" as plain
// text. A tab is white space, so it turns into a space in a line and stays in a body. The last row
// must come through unchanged, which guards against a rule that strips accents or Hebrew letters.
const std::vector<Hostile>& hostile() {
    static const std::vector<Hostile> table{
        {"a right-to-left override", u"Pay \u202Egnp.exe"_qs, "Pay gnp.exe", u"Pay \u202Egnp.exe"_qs, false},
        {"embeddings and isolates", u"a\u202Ab\u202Cc\u2066d\u2069e\u2067f\u2068g"_qs, "abcdefg",
         u"a\u202Ab\u202Cc\u2066d\u2069e\u2067f\u2068g"_qs, false},
        {"NUL and BEL", QStringLiteral("Lead") + QChar(0) + QStringLiteral("\aDesigner"), "LeadDesigner",
         "LeadDesigner", true},
        {"escape and backspace", "Acme\x1B[31m Red\b", "Acme[31m Red", "Acme[31m Red", true},
        {"a tab", "Sales\tLead", "Sales Lead", "Sales\tLead", false},
        {"plain text", u"Caf\u00E9 \u05E9\u05DC\u05D5\u05DD"_qs, u"Caf\u00E9 \u05E9\u05DC\u05D5\u05DD"_qs,
         u"Caf\u00E9 \u05E9\u05DC\u05D5\u05DD"_qs, false},
    };
    return table;
}

// Quotes the cell and doubles the quotes inside it, so a"b becomes "a""b" and a comma in the text
// cannot start a new column. The parameter is a copy, which replace() may change.
QString csvCell(QString text) {
    return '"' + text.replace("\"", "\"\"") + '"';
}

// QJsonDocument escapes control characters, so the samples reach the decoders inside valid JSON.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Takes the text through a whole import: it writes a folder with one note, imports it into an
// empty store and reads the stored content back.
QString markdownBody(const QString& text) {
    TemporaryFolder folder;
    QFile file(folder.file("note.md"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line ties the note to its email and is stored as part of the content. It is cut
    // off again below, so that only the text under test is compared.
    file.write("message:<a@x>\n" + text.toUtf8());
    file.close();
    InMemoryNoteStore notes;
    // The resolver answers with this identity whatever name it is asked for, and the note is then
    // looked up under the same one.
    const ResolvedIdentity email{MessageIdentity::rfc("acc", "a@x"), std::nullopt};
    await(MarkdownImport::run({folder.path()}, notes,
                              [email](MarkdownImport::EmailName)
                                  -> QCoro::Task<std::optional<ResolvedIdentity>> { co_return email; }));
    const auto note = await(notes.note(email));
    // The marker for a missing note equals none of the expected texts, so a failed import cannot
    // pass for a cleaned one.
    return note ? note->content.mid(QStringLiteral("message:<a@x>\n").size()) : QStringLiteral("<none>");
}

// A name refuses a control (the user sees why); the other one-line values lose it.
enum class Kind { line, name, body };

// through feeds the text to the code that handles this kind of input and returns the value that
// code would hand on. nullopt means that the value was refused or not found.
struct Door {
    const char* name;
    Kind kind;
    std::function<std::optional<QString>(const QString&)> through;
};

// Everything around the sample is valid, such as the message ID or the other CSV column, so a
// missing result comes from the sample alone. The table is built on first use and handed out by
// reference.
const std::vector<Door>& doors() {
    static const std::vector<Door> all{
        {"a to-do the model suggests", Kind::line,
         [](const QString& t) { return std::optional(TodoSuggestions::parse(t).value(0)); }},
        {"a role the model reads", Kind::line,
         [](const QString& t) { return LocalModelReader::parse("role: " + t, QTimeZone::utc()).role; }},
        {"a teammate's role", Kind::line, [](const QString& t) { return RemoteChangeRules::cleanRole(t); }},
        {"a teammate's checklist line", Kind::line,
         [](const QString& t) { return RemoteChangeRules::cleanChecklistText(t); }},
        {"a CSV role", Kind::line,
         [](const QString& t) -> std::optional<QString> {
             // A row that the reader drops becomes nullopt here, which a line door never expects,
             // so it shows up as a failure and not as a read past the end.
             const auto read = TrackerImport::read("Company,Role\nAcme," + csvCell(t) + "\n", {});
             return read.rows.empty() ? std::nullopt : std::optional(read.rows[0].role);
         }},
        {"a CSV company", Kind::line,
         [](const QString& t) -> std::optional<QString> {
             const auto read = TrackerImport::read("Company,Role\n" + csvCell(t) + ",Lead\n", {});
             return read.rows.empty() ? std::nullopt : std::optional(read.rows[0].company);
         }},
        {"an Outlook post's subject", Kind::line,
         [](const QString& t) {
             const auto posted =
                 OutlookSelection::decode(json({{"internetMessageId", "<a@x>"}, {"subject", t}}));
             return posted ? posted->subject : std::nullopt;
         }},
        {"a Gmail post's sender", Kind::line,
         [](const QString& t) {
             const auto posted = GmailMessage::decode(json({{"messageId", "<a@x>"}, {"from", t}}));
             return posted ? posted->from : std::nullopt;
         }},
        {"a tag or list name", Kind::name, [](const QString& t) { return OrganizerNaming::cleanName(t); }},
        {"a Gmail post's body", Kind::body,
         [](const QString& t) {
             const auto posted = GmailMessage::decode(json({{"messageId", "<a@x>"}, {"body", t}}));
             return posted ? posted->body : std::nullopt;
         }},
        {"a Markdown import's body", Kind::body,
         [](const QString& t) { return std::optional(markdownBody(t)); }},
    };
    return all;
}

TEST(OutsideText, EveryDoorLeavesWhatTheOneRuleLeaves) {
    for (const Door& door : doors()) {
        for (const Hostile& row : hostile()) {
            // The body is decided first, then the refusal of names, and the line form is left for
            // the rest. As a name, the escape sample gives nullopt, but "Sales\tLead" gives "Sales
            // Lead", because a tab does not count as a control here. A direction override is
            // removed from a name and does not cause a refusal.
            const std::optional<QString> expected = door.kind == Kind::body ? row.asBody
                                                    : door.kind == Kind::name && row.controls
                                                        ? std::nullopt
                                                        : std::optional(row.asLine);
            // Eleven doors with six samples each make 66 checks, and the message names the pair
            // that failed.
            EXPECT_EQ(door.through(row.text), expected) << door.name << ", " << row.what;
        }
    }
}

TEST(OutsideText, LinesEndAsWrittenInABodyAndAsOneSpaceInALine) {
    EXPECT_EQ(Text::fromOutside("a\r\nb\nc\rd", Text::Outside::body), "a\r\nb\nc\rd");
    // The pair \r\n counts as one line end and leaves one space; treating its two characters apart
    // would give two between a and b.
    EXPECT_EQ(Text::fromOutside("a\r\nb\nc\rd", Text::Outside::line), "a b c d");
    // Vertical tab and form feed become spaces even in a body. Dropping them like the other
    // controls would join the words to "abc".
    EXPECT_EQ(Text::fromOutside("a\vb\fc", Text::Outside::body), "a b c") << "words stay apart";
    const QString clean = u"nothing to do \u05D0"_qs;
    // Compares the buffers and not the text: equal addresses mean that the result shares the data
    // of the input. constData() is needed for this, since a call that may write could detach the
    // string and change the address.
    EXPECT_EQ(Text::fromOutside(clean, Text::Outside::line).constData(), clean.constData()) << "not copied";
}

}  // namespace
}  // namespace vantel::test
