// The PDF is read back with poppler's and qpdf's tools, as a user's viewer would read it.
#include "Home/Export/ThreadExport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <map>

namespace vantel {
namespace {

// An exit code of -1 stands for a program that did not start, did not finish in time or crashed,
// so a check for 0 fails in those cases too.
struct ToolRun {
    int exitCode = -1;
    QString out;
};

ToolRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, for example because it is not installed;
    // the default ToolRun then reports -1 with no output.
    if (!process.waitForFinished(60'000)) return {};
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// GoogleTest builds a new fixture object for each test, so each test has its own folder and its
// numbering starts again at export1.pdf. The counter keeps several PDFs written by one test apart.
class ThreadExportPdf : public ::testing::Test {
protected:
    // Writes the PDF of `markdown` and answers its path.
    QString write(const QString& markdown, const QPageSize& paper = QPageSize(QPageSize::A4)) {
        const QString path = folder_.file(QStringLiteral("export%1.pdf").arg(++count_));
        // The local QFile closes, and so flushes, when write returns. The tools that open the path
        // afterwards therefore see the whole document.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ThreadExport::pdf(markdown, paper));
        return path;
    }

    // Gives the text of the whole PDF as trimmed lines. pdftotext ends each page with a form feed,
    // so that splits lines as well, and blank lines are dropped: spacing has to be tested through
    // word boxes instead.
    static QStringList textLines(const QString& path) {
        const ToolRun text =
            run(QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        EXPECT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils) must be installed";
        QStringList lines;
        for (const QString& line : text.out.split(QRegularExpression(QStringLiteral("[\n\f]"))))
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
        return lines;
    }

    // Turns pdfinfo's "Name: value" lines into a map. The exit code is not checked, but a failed
    // run leaves the map empty, so a looked-up field is an empty string and fails the caller's
    // comparison.
    static std::map<QString, QString> info(const QString& path) {
        std::map<QString, QString> fields;
        for (const QString& line : run(QStringLiteral("pdfinfo"), {path}).out.split(u'\n')) {
            // Splits at the first colon only, so a value that contains colons itself, such as a
            // time, stays whole.
            const qsizetype colon = line.indexOf(u':');
            if (colon > 0) fields[line.left(colon)] = line.mid(colon + 1).trimmed();
        }
        return fields;
    }

    // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that it merely
    // warns about fails here too.
    static void expectValid(const QString& path) {
        const ToolRun check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    }

    test::TemporaryFolder folder_;
    int count_ = 0;
};

// The same fixture that the Markdown export is compared with, so the PDF is tested on text that
// the export is known to produce.
QString goldenExport() {
    QFile file(test::fixture(QStringLiteral("Home/company-export.md")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST_F(ThreadExportPdf, FixtureCompanyReadsBackWithTheMarkupGone) {
    const QString path = write(goldenExport());
    // Links leave only their labels, and escaped stars come out as plain stars. The third email
    // has an empty subject, so its first visible line is its tags.
    EXPECT_EQ(textLines(path), (QStringList{
                                   QStringLiteral("Müller & Söhne GmbH"),
                                   QStringLiteral("Bewerbung: Straße"),
                                   QStringLiteral("March 5, 2024"),
                                   QStringLiteral("Status: Waiting \u00B7 due Mar 9"),
                                   QStringLiteral("Tags: Jobs, Ελληνικά"),
                                   QStringLiteral("Fett und kursiv und weg"),
                                   QStringLiteral("Code: x = 1"),
                                   QStringLiteral("Siehe Angebot und Re: Termin"),
                                   QStringLiteral("Ελληνικά: καλημέρα"),
                                   QStringLiteral("日本語のテキスト 中文"),
                                   QStringLiteral("*nicht kursiv*"),
                                   QStringLiteral("No Subject"),
                                   QStringLiteral("No note."),
                                   QStringLiteral("Tags: Ideas"),
                                   QStringLiteral("No note."),
                                   QStringLiteral("Whitespace"),
                                   QStringLiteral("December 31, 2024"),
                                   QStringLiteral("Status: Open"),
                                   QStringLiteral("No note."),
                               }));
    expectValid(path);
    EXPECT_EQ(info(path)[QStringLiteral("Pages")], QStringLiteral("1"));
    // The extracted text cannot show whether bold markup had an effect; a bold face among the
    // PDF's fonts can.
    const QString fonts = run(QStringLiteral("pdffonts"), {path}).out;
    EXPECT_TRUE(fonts.contains(QStringLiteral("Bold"))) << fonts.toStdString();
}

// The y values grow downwards, so yMin is the top edge of a word.
struct Box {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double height() const { return yMax - yMin; }
};

// Each word of the PDF's first page with its box, in points from the page's top left.
std::map<QString, Box> wordBoxes(const QString& path) {
    const ToolRun boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    EXPECT_EQ(boxes.exitCode, 0);
    // Keyed by the word itself: a word that occurs twice keeps only its last box, so the texts
    // measured here use distinct words.
    std::map<QString, Box> words;
    const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(boxes.out); it.hasNext();) {
        const auto m = it.next();
        words[m.captured(5)] = {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                m.captured(4).toDouble()};
    }
    return words;
}

TEST_F(ThreadExportPdf, HeadingSizesMarginsAndEmptyLineHeight) {
    auto words = wordBoxes(write(QStringLiteral("# Title\n\n## Subject\n\nOne\nTwo\n\nThree\n")));
    // Stops the test if a word is missing, because operator[] would otherwise add a zero box for
    // it and the ratios below would divide by zero or compare nothing real.
    ASSERT_EQ(words.size(), 5u);
    const Box title = words[QStringLiteral("Title")];
    const Box one = words[QStringLiteral("One")];
    // Comparing heights as a ratio cancels the font's own metrics: 20 to 12 points is about 1.67
    // for the title, and 15 to 12 is 1.25 for a subject.
    EXPECT_NEAR(title.height() / one.height(), 20.0 / 12.0, 0.1);
    EXPECT_NEAR(words[QStringLiteral("Subject")].height() / one.height(), 15.0 / 12.0, 0.1);
    // The margin is 54 points, three quarters of an inch.
    EXPECT_NEAR(title.xMin, 54, 3);
    EXPECT_GE(title.yMin, 53.5);
    EXPECT_LT(title.yMin, 64);

    // Every empty line is one 12-pt line high, also one that follows a heading.
    const double step = words[QStringLiteral("Two")].yMin - one.yMin;
    EXPECT_NEAR(words[QStringLiteral("Three")].yMin - words[QStringLiteral("Two")].yMin, 2 * step, 0.5);
    // The same headings and first line without empty lines. Subject had one empty line above it
    // and One had two, so they must move up by one and two steps.
    auto packed = wordBoxes(write(QStringLiteral("# Title\n## Subject\nOne\n")));
    EXPECT_NEAR(words[QStringLiteral("Subject")].yMin - packed[QStringLiteral("Subject")].yMin, step, 0.5);
    EXPECT_NEAR(one.yMin - packed[QStringLiteral("One")].yMin, 2 * step, 0.5);
}

TEST_F(ThreadExportPdf, ManyEmailsFlowOverSeveralPagesWithNothingLost) {
    QString markdown = QStringLiteral("# Big Company\n");
    for (int n = 1; n <= 500; ++n)
        markdown += QStringLiteral("\n## Email %1\n\nMarch 5, 2024  \nStatus: Open\n\nNote **%1**.\n").arg(n);
    const QString path = write(markdown);
    expectValid(path);
    EXPECT_GT(info(path)[QStringLiteral("Pages")].toInt(), 10);
    const QStringList lines = textLines(path);
    // contains compares whole lines, so "Email 10" cannot stand in for a lost "Email 1". ASSERT
    // ends the test at the first loss instead of reporting up to a thousand.
    for (int n = 1; n <= 500; ++n) {
        ASSERT_TRUE(lines.contains(QStringLiteral("Email %1").arg(n))) << n;
        ASSERT_TRUE(lines.contains(QStringLiteral("Note %1.").arg(n))) << n;
    }
}

TEST_F(ThreadExportPdf, CompanyWithoutEmailsIsOneValidPage) {
    const QString path = write(QStringLiteral("# Acme\n"));
    expectValid(path);
    EXPECT_EQ(info(path)[QStringLiteral("Pages")], QStringLiteral("1"));
    EXPECT_EQ(textLines(path), QStringList{QStringLiteral("Acme")});
}

TEST_F(ThreadExportPdf, MarkupThatDoesNotCloseShowsAsTyped) {
    // Six lines go in and five come out: "# " is a heading without text, which leaves nothing to
    // read back, while "##no space" lacks the space that would make it a heading and keeps its
    // signs.
    const QString path = write(QStringLiteral("**open\n[title](no end\n`tick\nend\\\n# \n##no space\n"));
    expectValid(path);
    EXPECT_EQ(textLines(path),
              (QStringList{QStringLiteral("**open"), QStringLiteral("[title](no end"),
                           QStringLiteral("`tick"), QStringLiteral("end\\"), QStringLiteral("##no space")}));
}

TEST_F(ThreadExportPdf, PaperIsTheOneAsked) {
    // Sizes as pdfinfo prints them, in points rounded to whole numbers: Letter is 8.5 by 11
    // inches, and at 72 points to the inch that is 612 by 792.
    const struct {
        QPageSize paper;
        const char* size;
    } cases[] = {
        {QPageSize(QPageSize::A4), "595 x 842 pts (A4)"},
        {QPageSize(QPageSize::Letter), "612 x 792 pts (letter)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info(write(QStringLiteral("# Acme\n"), c.paper))[QStringLiteral("Page size")],
                  QString::fromLatin1(c.size));
}

}  // namespace
}  // namespace vantel
