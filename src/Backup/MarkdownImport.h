// Reads Markdown or text files back into the notes of emails the organiser knows. A file
// names its email by a "message_id" (or, as an export writes for an email without one,
// "fingerprint") line of its front matter, or else by a Mail link ("message:<…>") in its
// text; its body becomes the email's note, or is added below the
// note the email already has. Every problem is recorded in the report; nothing throws.
//
// Files are applied one at a time in path order, so a later file sees what an earlier
// one wrote. Only regular files are read, each at most 4 MiB plus one byte, opened
// without blocking: a FIFO, a socket or a device among the chosen items is reported as
// unreadable at once. Reading happens on a pool thread; the awaiting coroutine stays on
// its own thread and calls the store and the lookup from there.
#pragma once

#include "Notes/RecordLimits.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/NoteStoring.h"
#include "Support/TextRegex.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantel {

class MarkdownImport {
public:
    struct Report {
        int imported = 0;
        int appended = 0;
        QStringList noLink;
        QStringList notSeen;
        QStringList failed;
        // Files longer than a note may be, or than a file the import reads: told apart from
        // the others, so the name is not blamed on a missing link or an unreadable file.
        QStringList tooLong;

        QString summary() const;
        static QString names(const QStringList& list);
        bool operator==(const Report&) const = default;
    };

    struct Split {
        QStringList front;
        QString body;
        bool operator==(const Split&) const = default;
    };

    static inline const QSet<QString> fileExtensions{QStringLiteral("md"), QStringLiteral("markdown"),
                                                     QStringLiteral("txt")};
    static constexpr qsizetype maxFiles = 2000;
    static constexpr qint64 maxFileBytes = 4194304;
    static constexpr qsizetype maxMessageIDCharacters = 998;
    static constexpr qsizetype namesPerLine = 8;
    static constexpr qsizetype maxNoteScalars = RecordLimits::noteContent.most;

    // How a file names its email: a Message-ID (its front matter's, else a Mail link's), or
    // the header digest an export wrote for an email without one; with the account the
    // export wrote beside either.
    struct EmailName {
        QString messageID;    // empty when named by digest
        QString fingerprint;  // empty when named by Message-ID
        std::optional<QString> account;
        bool operator==(const EmailName&) const = default;
    };

    // An email's name to the identity the organiser knows it under; none when it knows none.
    using Lookup = std::function<QCoro::Task<std::optional<ResolvedIdentity>>(EmailName name)>;
    // Called once the files are listed (done 0) and after each file.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;

    static QCoro::Task<Report> run(QStringList chosen, NoteStoring& notes, Lookup account,
                                   Progress progress = {});

    static QStringList files(const QStringList& chosen);
    static Split split(const QString& text);
    static std::optional<QString> messageID(const QString& text);
    // The front matter's name of the email before any link in the text.
    static std::optional<EmailName> emailName(const QString& text);
    // A front-matter value: a double-quoted one with its escapes undone, as the export
    // writes it; otherwise without the quotes around it.
    static QString frontValue(const QString& value);
    static std::optional<QString> clean(const QString& value);
    static const TextRegex& linkPattern();

    // The bytes of a regular file of at most maxFileBytes; none for anything else.
    static std::optional<QByteArray> readBounded(const QString& path);

private:
    static QCoro::Task<Report> importFiles(QStringList chosen, NoteStoring& notes, Lookup account,
                                           Progress progress);
};

// A file that says an import is under way and how far it got, so that a run cut short by
// a kill or a crash is told at the next launch. Each file is applied on its own and a
// re-run skips what is already there, so choosing the same files again finishes it.
class MarkdownImportJournal {
public:
    struct Unfinished {
        qsizetype done = 0;
        qsizetype total = 0;
        bool operator==(const Unfinished&) const = default;
    };

    // Starts the record of an import of `total` files; without a path, or when the file
    // cannot be written, nothing is recorded and the import goes on.
    MarkdownImportJournal(const QString& path, qsizetype total);
    ~MarkdownImportJournal();
    MarkdownImportJournal(const MarkdownImportJournal&) = delete;
    MarkdownImportJournal& operator=(const MarkdownImportJournal&) = delete;

    void advance(qsizetype done);
    // The import ended: the record goes.
    void finish();

    // What an import that never finished left at `path`; none when it left nothing.
    static std::optional<Unfinished> read(const QString& path);
    // "Imported 1,200 of 1,996 notes; choose Import Markdown Notes… again to finish."
    static QString sentence(const Unfinished& unfinished);

private:
    QString path_;
    qsizetype total_ = 0;
    int fd_ = -1;
};

}  // namespace vantel
