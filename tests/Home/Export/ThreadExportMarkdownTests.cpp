/*
 * Checks the Markdown text that ThreadExport builds for a company's emails and the file name it
 * derives from the company's name. One test compares a whole document with a golden fixture, two
 * more pin the document without emails and the wording of the date, and the last runs a table of
 * awkward names. Zone and locale are passed in as fixed values, so the expected text does not
 * depend on the machine's settings.
 */
#include "Home/Export/ThreadExport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

namespace vantel {
namespace {

const QTimeZone newYork("America/New_York");
const QLocale usEnglish(QStringLiteral("en_US"));

// The text must end in Z: Qt reads an ISO date without an offset as local time, which would shift
// the moment with the machine's zone.
Clock::WallTime utc(const char* iso) {
    return Clock::WallTime(std::chrono::milliseconds(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch()));
}

// Pads n with zeros to twelve digits, so the same n gives an equal id each time. That lets a test
// write email(2).id again without having kept the item.
ThreadItem email(int n) {
    ThreadItem item;
    item.id = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    return item;
}

QString readFixture(const QString& path) {
    QFile file(test::fixture(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST(ThreadExportMarkdown, CompanyMatchesTheGoldenDocument) {
    std::vector<ThreadItem> items;
    ThreadItem full = email(1);
    full.title = QStringLiteral("Bewerbung: Straße");
    full.mailDate = utc("2024-03-05T15:00:00Z");
    full.status = TrackerStatus::waiting;
    full.dueOn = QStringLiteral("2024-03-09");
    items.push_back(full);
    items.push_back(email(2));  // no subject, date, status, tags or note
    ThreadItem tagsOnly = email(3);
    tagsOnly.title = QString();  // an empty subject stays empty
    items.push_back(tagsOnly);
    // New York is five hours behind UTC in January, so 04:30 on 1 January 2025 is 23:30 on 31
    // December 2024: day, month and year all differ from the UTC date.
    ThreadItem blankNote = email(4);
    blankNote.title = QStringLiteral("Whitespace");
    blankNote.mailDate = utc("2025-01-01T04:30:00Z");  // still the 31st in New York
    blankNote.status = TrackerStatus::open;
    items.push_back(blankNote);

    // Keyed by email id. Two emails have no entry and blankNote has one of white space only; the
    // golden document treats both as having no note.
    const QHash<QUuid, QString> notes{
        {full.id, QStringLiteral("\n\n  **Fett** und *kursiv* und ~~weg~~\nCode: `x = 1`\n"
                                 "Siehe [Angebot](https://example.com/a) und "
                                 "[Re: Termin](message://%3Cabc@example.com%3E)\n"
                                 "Ελληνικά: καλημέρα\n日本語のテキスト 中文\n\\*nicht kursiv\\*  \n\n")},
        {blankNote.id, QStringLiteral("  \n\t\n ")},
    };
    // Records each id the callback is asked for. The comparison at the end fails if an email is
    // skipped, asked twice or taken out of list order.
    std::vector<QUuid> asked;
    const auto tagNames = [&](const ThreadItem& item) {
        asked.push_back(item.id);
        if (item.id == full.id) return QStringList{QStringLiteral("Jobs"), QStringLiteral("Ελληνικά")};
        if (item.id == tagsOnly.id) return QStringList{QStringLiteral("Ideas")};
        return QStringList();
    };

    const QString text = ThreadExport::markdown(QStringLiteral("Müller & Söhne GmbH"), items, notes, tagNames,
                                                newYork, usEnglish);
    EXPECT_EQ(text, readFixture(QStringLiteral("Home/company-export.md")));
    EXPECT_EQ(asked, (std::vector<QUuid>{full.id, email(2).id, tagsOnly.id, blankNote.id}));
}

TEST(ThreadExportMarkdown, CompanyWithoutEmailsIsTheTitleLineAlone) {
    EXPECT_EQ(ThreadExport::markdown(QStringLiteral("Acme"), {}, {}, {}, newYork, usEnglish),
              QStringLiteral("# Acme\n"));
}

TEST(ThreadExportMarkdown, DateFollowsTheLocaleLongStyleWithoutWeekday) {
    // 15:00 UTC is 10:00 in New York, so the date is 5 March in both zones and only the locale
    // changes the line.
    ThreadItem item = email(1);
    item.title = QStringLiteral("S");
    item.mailDate = utc("2024-03-05T15:00:00Z");
    const struct {
        const char* locale;
        QString line;
    } cases[] = {
        {"en_US", QStringLiteral("March 5, 2024")},
        {"en_GB", QStringLiteral("5 March 2024")},
        {"de_DE", QStringLiteral("5. März 2024")},
    };
    for (const auto& c : cases) {
        const QString text = ThreadExport::markdown(QStringLiteral("A"), {item}, {}, {}, newYork,
                                                    QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(text, QStringLiteral("# A\n\n## S\n\n") + c.line + QStringLiteral("\n\n_No note._\n"))
            << c.locale;
    }
}

TEST(ThreadExportFileName, NameIsMadeSafeForOneFile) {
    // Three emoji of 4 bytes and two joiners of 3 bytes that count as one character, which a cut
    // must not split. Fourteen of them take 252 bytes: ".md" brings that to exactly 255, while
    // ".pdf" would make 256, so the PDF name keeps only thirteen.
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");  // 18 UTF-8 bytes
    const struct {
        const char* name;
        QString input;
        bool pdf;
        QString expected;
    } cases[] = {
        {"only full stops and spaces", QStringLiteral(". . ..  "), false, QStringLiteral("Company.md")},
        {"only full stops, as PDF", QStringLiteral("..."), true, QStringLiteral("Company.pdf")},
        {"empty", QString(), false, QStringLiteral("Company.md")},
        {"separators keep their spaces", QStringLiteral("Acme / Co: A\\B"), false,
         QStringLiteral("Acme - Co- A-B.md")},
        {"CR LF is one character", QStringLiteral("Line\r\nBreak"), false, QStringLiteral("Line-Break.md")},
        {"every line break", QStringLiteral("A\u2028B\u0085C\vD\fE\u2029F\nG"), true,
         QStringLiteral("A-B-C-D-E-F-G.pdf")},
        {"ends trimmed", QStringLiteral(" .Acme. \u3000"), false, QStringLiteral("Acme.md")},
        {"tab and NUL", QStringLiteral("Tab\there") + QChar(0) + QStringLiteral("x"), false,
         QStringLiteral("Tab-here-x.md")},
        {"bidirectional override", QStringLiteral("invoice\u202Efdp.exe"), true,
         QStringLiteral("invoice-fdp.exe.pdf")},
        {"letters of any script kept", QStringLiteral("Émile \u00B7 Straße 日本"), false,
         QStringLiteral("Émile \u00B7 Straße 日本.md")},
        {"100 characters cut to 80", QString(100, u'a'), false, QString(80, u'a') + QStringLiteral(".md")},
        {"characters, not units", QString(100, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")),
         false,
         QString(80, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")) + QStringLiteral(".md")},
        {"a space left by the cut stays", QString(79, u'a') + QStringLiteral(" tail"), false,
         QString(79, u'a') + QStringLiteral(" .md")},
        {"80 CJK characters fit 255 bytes", QString(90, u'日'), true,
         QString(80, u'日') + QStringLiteral(".pdf")},
        {"long characters cut to fit 255 bytes with .pdf", family.repeated(80), true,
         family.repeated(13) + QStringLiteral(".pdf")},
        {"long characters cut to fit 255 bytes with .md", family.repeated(80), false,
         family.repeated(14) + QStringLiteral(".md")},
    };
    // The expected names also fix the order of steps: the ends are trimmed before the cut to 80
    // characters, so a space that the cut leaves at the end stays in front of the extension.
    for (const auto& c : cases) {
        const QString name = ThreadExport::fileName(c.input, c.pdf);
        EXPECT_EQ(name, c.expected) << c.name;
        // Counts UTF-8 bytes, extension included, because QString's own size counts UTF-16 units.
        // 255 bytes is the usual limit for one file name on Linux.
        EXPECT_LE(name.toUtf8().size(), 255) << c.name;
    }
}

}  // namespace
}  // namespace vantel
