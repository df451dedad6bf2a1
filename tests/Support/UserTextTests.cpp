// Every text the user can read, as the sources spell it: string literals outside comments.
// A Linux desktop has no Mac, Finder, System Settings, Login Items nor a ⌘ key, and a menu
// or button text whose "&" stands for "and" must double it, or it becomes a mnemonic.
#include "Support/Text.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantel {
namespace {

struct Literal {
    QString file;
    int line;
    QString text;
    QString before;  // the code just before the literal, for what it is passed to
};

// The string literals of a C++ source, with comments and character literals skipped.
QList<Literal> literalsOf(const QString& file, const QString& code) {
    QList<Literal> found;
    int line = 1;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'/') {
            while (i < code.size() && code[i] != u'\n') ++i;
            --i;
        } else if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'*') {
            const qsizetype end = code.indexOf(QStringLiteral("*/"), i + 2);
            line += int(code.mid(i, (end < 0 ? code.size() : end) - i).count(u'\n'));
            i = end < 0 ? code.size() : end + 1;
        } else if (c == u'\'') {
            for (++i; i < code.size() && code[i] != u'\''; ++i)
                if (code[i] == u'\\') ++i;
        } else if (c == u'"') {
            const qsizetype start = i;
            const bool raw = i > 0 && code[i - 1] == u'R';
            QString text;
            if (raw) {
                const qsizetype open = code.indexOf(u'(', i);
                const QString close = u')' + code.mid(i + 1, open - i - 1) + u'"';
                const qsizetype end = code.indexOf(close, open);
                text = code.mid(open + 1, end - open - 1);
                i = end + close.size() - 1;
            } else {
                for (++i; i < code.size() && code[i] != u'"'; ++i) {
                    if (code[i] == u'\\' && i + 1 < code.size()) text += code[i++];
                    text += code[i];
                }
            }
            found.append({file, line, text,
                          code.mid(std::max<qsizetype>(0, start - 40), std::min<qsizetype>(start, 40))});
            line += int(text.count(u'\n'));
        }
    }
    return found;
}

QList<Literal> allLiterals() {
    QList<Literal> all;
    QDirIterator files(test::sourceDir() + QStringLiteral("/src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        all += literalsOf(path.mid(test::sourceDir().size() + 1), QString::fromUtf8(file.readAll()));
    }
    return all;
}

TEST(UserText, TheScannerSkipsCommentsAndFindsEveryLiteral) {
    const QList<Literal> found = literalsOf(
        QStringLiteral("x.cpp"), QStringLiteral("// \"on this Mac\"\n/* \"Finder\" */ f('\"', \"one \\\" "
                                                "two\");\nnew QAction(QStringLiteral(\"A & B\"));\n"
                                                "auto r = R\"(raw \"text\")\";"));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].text, "one \\\" two");
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[1].text, "A & B");
    EXPECT_TRUE(found[1].before.endsWith("new QAction(QStringLiteral("));
    EXPECT_EQ(found[2].text, "raw \"text\"");
    EXPECT_EQ(Text::menuLiteral(QStringLiteral("Later & Soon")), "Later && Soon");
}

TEST(UserText, NamesNoPlaceOrKeyOfAnotherSystem) {
    static const QRegularExpression foreign(
        QStringLiteral("\\bMac\\b|⌘|\\\\u2318|\\bFinder\\b|System Settings|System Preferences|Login Items|"
                       "(your|the) Keychain\\b|Always Allow|in the menu bar|\\bDock\\b|Ctrl\\+\\["));
    QStringList offenders;
    const QList<Literal> literals = allLiterals();
    ASSERT_GT(literals.size(), 1000);
    for (const Literal& literal : literals)
        if (foreign.match(literal.text).hasMatch())
            offenders
                << QStringLiteral("%1:%2: \"%3\"").arg(literal.file).arg(literal.line).arg(literal.text);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

TEST(UserText, NamesTheMailClientByTheChosenClientsName) {
    // The client is Thunderbird or the stand-in: a text names it through ChosenMailClient,
    // never as a fixed "Mail", "Apple Mail" or "the mail stand-in". Left alone: the
    // Mail Connection Diagnostics window, the "Mail from" date range, the diagnostics'
    // heading, a thread's name and include paths.
    static const QRegularExpression fixed(QStringLiteral(
        "\\bMail\\b(?! Connection| from$| diagnostics$| snapping$|/)|Apple Mail|in the mail stand-in"));
    ASSERT_TRUE(fixed.isValid());
    for (const char* text :
         {"Open beside Mail", "Snap to Mail", "Select a message in Mail", "Mail isn't open",
          "Couldn't read Mail's selection", "Apple Mail doesn't run on Linux",
          "Allow Vantel in the mail stand-in, or continue.", "Open in Mail"})
        EXPECT_TRUE(fixed.match(QString::fromUtf8(text)).hasMatch()) << text;
    for (const char* text : {"Mail Connection Diagnostics", "Mail from", "Mail/ChosenMailClient.h", "Gmail",
                             "Open beside %1", "mail data"})
        EXPECT_FALSE(fixed.match(QString::fromUtf8(text)).hasMatch()) << text;
    QStringList offenders;
    for (const Literal& literal : allLiterals())
        // The one place the stand-in's name is written.
        if (fixed.match(literal.text).hasMatch() &&
            literal.file != QStringLiteral("src/Mail/ChosenMailClient.h"))
            offenders
                << QStringLiteral("%1:%2: \"%3\"").arg(literal.file).arg(literal.line).arg(literal.text);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

TEST(UserText, AMenuOrButtonTextDoublesItsAmpersand) {
    // A lone "&" before a space, a punctuation mark or the end reads as "and", never as a mnemonic.
    static const QRegularExpression given(QStringLiteral(
        "(QAction|addAction|addMenu|setTitle|QMenu|QPushButton|QToolButton|QCheckBox|QRadioButton|setText|"
        "addButton|addTab)\\s*\\((\\s*[a-zA-Z_]+\\s*,)?\\s*(QStringLiteral|tr|QString::fromUtf8|u)?\\s*\\(?"
        "\\s*$"));
    static const QRegularExpression lone(QStringLiteral("(^|[^&])&($|[^&\\w])"));
    QStringList offenders;
    for (const Literal& literal : allLiterals())
        if (given.match(literal.before).hasMatch() && lone.match(literal.text).hasMatch())
            offenders
                << QStringLiteral("%1:%2: \"%3\"").arg(literal.file).arg(literal.line).arg(literal.text);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

}  // namespace
}  // namespace vantel
