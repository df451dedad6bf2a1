// The export of one company (thread): its emails with dates, follow-up state, tags and
// notes as Markdown, that text as a PDF, and the file name to offer. Reads no store, shows
// nothing and writes no file. markdown() and fileName() are pure and run on any thread;
// pdf() lays text out with Qt Gui and needs a QGuiApplication.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <vector>

namespace vantel {

class ThreadExport {
public:
    using TagNames = std::function<QStringList(const ThreadItem&)>;

    // "# name", then per email its "## subject" heading, the date (long style in `locale`
    // and `zone`), status and tag lines joined by hard line breaks, and its note with email
    // links reduced to their titles ("_No note._" when there is none). `tagNames` is called
    // once per email, in order.
    static QString markdown(const QString& name, const std::vector<ThreadItem>& items,
                            const QHash<QUuid, QString>& notes, const TagNames& tagNames,
                            const QTimeZone& zone, const QLocale& locale = QLocale());

    // The company name made safe as one file name with ".pdf" or ".md": separators, line
    // breaks, control and format characters become "-", spaces and full stops are trimmed
    // from the ends, at most 80 characters, "Company" when nothing is left, and never more
    // than 255 UTF-8 bytes with the extension.
    static QString fileName(const QString& name, bool pdf);

    // The export text laid out line by line: "# " lines in 20-pt bold, "## " lines in 15-pt
    // bold, the rest in 12 pt, inline emphasis, code and link titles shown with their markup
    // dropped; black on `paper` with 54-pt margins, as many pages as needed. Never fails.
    static QByteArray pdf(const QString& markdown, const QPageSize& paper = localePaper());

    // The paper of the user's LC_PAPER locale; A4 when it names none.
    static QPageSize localePaper();
};

}  // namespace vantel
