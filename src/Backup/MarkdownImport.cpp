/*
 * Turns chosen files and folders into note text saved against known emails, and keeps a small
 * on-disk record of progress. files() fixes the order. For each path a pool thread then reads,
 * splits and names the file, and the coroutine looks up the identity and saves or appends the
 * body. Each file ends as a counter, as a name in one of the report's lists, or silently when its
 * text is already in the note. The journal is separate from the import loop: its owner calls
 * advance() as files finish and finish() at the end, and a record still there later means the run
 * was cut short.
 */
#include "Backup/MarkdownImport.h"

#include "Notes/Stores/NoteStoreError.h"
#include "Support/Allocator.h"
#include "Support/BoundedRead.h"
#include "Support/PrivateFiles.h"
#include "Support/Text.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace vantel {

namespace {

QString trimmedBlank(const QString& text) {
    return Text::trimmedWhitespaceAndNewlines(text);
}

QString trimmedSpaces(const QString& text) {
    return Text::trimmed(text, [](char32_t c) { return c == U' ' || c == U'\t'; });
}

QString trimmedQuotes(const QString& text) {
    return Text::trimmed(text, [](char32_t c) { return c == U'"' || c == U'\''; });
}

// Only the part after the last dot counts, in any letter case: "a.b.MD" gives "md" and is taken,
// "notes.md.bak" is not.
bool qualifies(const QString& path) {
    return MarkdownImport::fileExtensions.contains(Text::lowercased(QFileInfo(path).suffix()));
}

bool hidden(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

// Depth first, entries in code-point order; linked folders are neither entered nor taken.
void walk(const QString& folder, QStringList& taken) {
    QDir dir(folder);
    // QDir::System adds FIFOs, sockets, devices and broken links to the listing. One with a
    // matching suffix is therefore taken and later named in the report, instead of vanishing
    // without a word.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    // UTF-8 bytes sort in code-point order. Comparing the QStrings directly would go by UTF-16
    // units and put characters above U+FFFF before those from U+E000 to U+FFFF.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& name : names) {
        // The list is shared by the whole recursion, so the cap covers all chosen items together.
        // When an inner call stops at the cap, the outer loop meets the same test at its next
        // entry.
        if (taken.size() >= MarkdownImport::maxFiles) return;
        if (hidden(name)) continue;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // Entering linked folders could recurse without end when a link points back to a parent. A
        // link to a file passes this test and is judged by its suffix below.
        if (info.isSymLink() && info.isDir()) continue;
        if (info.isDir()) {
            walk(path, taken);
            continue;
        }
        if (qualifies(path)) taken.push_back(path);
    }
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the input an error. Otherwise the decoder
    // would hold it back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Percent escapes decoded as UTF-8; none when an escape is cut short or the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Two digits must follow the percent sign. "%3" at the end has size 2, so 0 + 2 >= 2
        // refuses it; "%3C" has size 3 and passes, giving 3 * 16 + 12 = 60, which is "<".
        if (i + 2 >= in.size()) return std::nullopt;
        const int high = hex(in[i + 1]);
        const int low = hex(in[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Decoding waits until all bytes are collected, because one character can span several
    // escapes: "%C3%A9" is a single "é".
    return strictUtf8(out);
}

// What reading one file found, worked out on a pool thread.
struct Loaded {
    // Starting as failed lets load() return early from an unreadable file without setting
    // anything. The email is filled in only for found.
    enum class Outcome { failed, tooLong, noLink, found } outcome = Outcome::failed;
    MarkdownImport::EmailName email;
    QString body;  // trimmed
};

Loaded load(const QString& path) {
    Loaded loaded;
    const QFileInfo info(path);
    // readBounded() gives nothing for a file over the limit, which would count as unreadable.
    // Testing the size first reports it as too long instead.
    if (info.isFile() && info.size() > MarkdownImport::maxFileBytes) {
        loaded.outcome = Loaded::Outcome::tooLong;
        return loaded;
    }
    const auto bytes = MarkdownImport::readBounded(path);
    if (!bytes) return loaded;
    const auto text = strictUtf8(*bytes);
    if (!text) return loaded;
    // A body no note can hold is named for its length first: with or without a link,
    // shortening it is what the user must do.
    loaded.body = trimmedBlank(Text::fromOutside(MarkdownImport::split(*text).body, Text::Outside::body));
    // Counted after trimming, so blank lines around the text don't use up the limit. The count is
    // in Unicode scalars, where an emoji stored as two UTF-16 units is one.
    if (Text::scalarCount(loaded.body) > MarkdownImport::maxNoteScalars) {
        loaded.outcome = Loaded::Outcome::tooLong;
        return loaded;
    }
    // The whole text is passed, not just the body, because the name may be in the front matter or
    // in a link further down.
    auto email = MarkdownImport::emailName(*text);
    if (!email) {
        loaded.outcome = Loaded::Outcome::noLink;
        return loaded;
    }
    loaded.outcome = Loaded::Outcome::found;
    loaded.email = std::move(*email);
    return loaded;
}

}  // namespace

const TextRegex& MarkdownImport::linkPattern() {
    // The group keeps the brackets, plain or escaped, with the ID between them. The lazy repeat
    // ends at the first closing bracket, and excluding ")" and "]" keeps a match inside its
    // Markdown link: "[Mail](message:%3Ca%40b.c%3E)" captures "%3Ca%40b.c%3E".
    static const TextRegex pattern(QStringLiteral(R"(message:(?://)?((?:%3[Cc]|<)[^\s)\]>]+?(?:%3[Ee]|>)))"));
    return pattern;
}

std::optional<QByteArray> MarkdownImport::readBounded(const QString& path) {
    return readRegularFile(path, static_cast<qsizetype>(maxFileBytes));
}

QStringList MarkdownImport::files(const QStringList& chosen) {
    QStringList taken;
    for (const QString& path : chosen) {
        if (taken.size() >= maxFiles) break;
        const QFileInfo info(path);
        // A missing path is skipped, but a broken link goes on to the suffix test so that it can
        // be reported as unreadable.
        if (!info.exists() && !info.isSymLink()) continue;
        // isDir() follows links, so a linked folder is walked when chosen directly, unlike one met
        // inside walk().
        if (info.isDir()) {
            walk(path, taken);
        } else if (qualifies(path)) {
            taken.push_back(path);
        }
    }
    // The cap has already been applied in the order of choice; this sort only decides the order of
    // import. Duplicates stay: a file chosen both by itself and through its folder is listed
    // twice.
    std::sort(taken.begin(), taken.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return taken;
}

MarkdownImport::Split MarkdownImport::split(const QString& text) {
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    // The opening fence must be the very first line. For "---", "message_id: a@b", "---", "Hi" the
    // closing fence is found at i = 2, so the front is the one line between and the body is "Hi".
    if (!lines.isEmpty() && trimmedSpaces(lines.first()) == QStringLiteral("---")) {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (trimmedSpaces(lines[i]) != QStringLiteral("---")) continue;
            return Split{lines.mid(1, i - 1), lines.mid(i + 1).join(QLatin1Char('\n'))};
        }
    }
    // Without a closing fence the whole text is body, including the opening "---". It is returned
    // as it came, so CR LF survives here but not in a body that followed front matter.
    return Split{{}, text};
}

namespace {

// A front-matter line cut once at a colon into its lower-cased key and its value; empty
// pieces do not count, so "key:" and ":value" give nothing.
std::optional<std::pair<QString, QString>> keyAndValue(const QString& line) {
    QStringList pieces;
    qsizetype start = 0;
    // The loop ends at the first non-empty piece, so later colons stay in the value: "id:a:b"
    // gives "id" and "a:b". Leading colons are stepped over, so ":id:a" gives "id" and "a".
    for (qsizetype i = 0; i < line.size() && pieces.isEmpty(); ++i) {
        if (line[i] != QLatin1Char(':')) continue;
        if (i > start) pieces.push_back(line.mid(start, i - start));
        start = i + 1;
    }
    if (start < line.size()) pieces.push_back(line.mid(start));
    if (pieces.size() != 2) return std::nullopt;
    return std::pair{Text::lowercased(trimmedSpaces(pieces[0])), pieces[1]};
}

bool namesMessageID(const QString& key) {
    return key == QStringLiteral("message_id") || key == QStringLiteral("message-id") ||
           key == QStringLiteral("messageid");
}

// The Message-ID of a Mail link in the text: only the first link is tried.
std::optional<QString> linkedMessageID(const QString& text) {
    const auto match = MarkdownImport::linkPattern().firstMatch(text);
    if (!match || match->groups.isEmpty() || !match->groups[0]) return std::nullopt;
    const TextRange range = *match->groups[0];
    const QString group = text.mid(range.location, range.length);
    // When the escapes don't decode, the raw text is tried as it stands. "<100%@x.org>" holds a
    // bare percent sign, so decoding gives none and clean() still gets "100%@x.org" out of it.
    return MarkdownImport::clean(percentDecoded(group).value_or(group));
}

}  // namespace

QString MarkdownImport::frontValue(const QString& value) {
    const QString text = trimmedSpaces(value);
    // The size test keeps a lone quote mark from serving as both the opening and the closing one.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return trimmedQuotes(text);
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // Here the backslash escapes the closing quote, so the value isn't properly quoted. Like
        // any other bad escape, it drops the decoding done so far and only strips the outer
        // quotes.
        if (i + 2 >= text.size()) return trimmedQuotes(text);
        const QChar c = text[++i];
        if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += c;
        else if (c == QLatin1Char('u') && i + 5 < text.size()) {
            // At this point i is on the "u", and the condition leaves room for four digits plus
            // the closing quote. A character above U+FFFF written as two escapes comes out right,
            // because each one appends a UTF-16 unit and the pair joins up.
            bool ok = false;
            const ushort unit = text.mid(i + 1, 4).toUShort(&ok, 16);
            if (!ok) return trimmedQuotes(text);
            out += QChar(unit);
            i += 4;
        } else {
            return trimmedQuotes(text);
        }
    }
    return out;
}

std::optional<MarkdownImport::EmailName> MarkdownImport::emailName(const QString& text) {
    std::optional<QString> id, fingerprint, account;
    for (const QString& line : split(text).front) {
        const auto field = keyAndValue(line);
        if (!field) continue;
        const auto& [key, value] = *field;
        if (namesMessageID(key)) {
            // The first usable ID wins. A line that clean() rejects leaves the ID unset, so a
            // later line can still supply it.
            if (!id) id = clean(frontValue(value));
        } else if (key == QStringLiteral("fingerprint")) {
            const QString digest = frontValue(value);
            // An empty digest, or one holding white space or angle brackets, is ignored, and the
            // search goes on to later lines and then to a link.
            const bool plain = !digest.isEmpty() && std::none_of(digest.begin(), digest.end(), [](QChar c) {
                return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>');
            });
            if (!fingerprint && plain) fingerprint = digest;
        } else if (key == QStringLiteral("account") && !account) {
            account = frontValue(value);
        }
    }
    // Choosing after the loop makes line order irrelevant: a Message-ID beats a fingerprint even
    // when it stands below it. A link is tried last and goes without any account the front matter
    // gave.
    if (id) return EmailName{*id, QString(), account};
    if (fingerprint) return EmailName{QString(), *fingerprint, account};
    if (auto linked = linkedMessageID(text)) return EmailName{*linked, QString(), std::nullopt};
    return std::nullopt;
}

// Unlike emailName(), this pays no heed to a fingerprint: a file with a fingerprint line and a
// link gives the link's ID here, but the fingerprint there.
std::optional<QString> MarkdownImport::messageID(const QString& text) {
    for (const QString& line : split(text).front) {
        const auto field = keyAndValue(line);
        if (!field || !namesMessageID(field->first)) continue;
        if (auto id = clean(frontValue(field->second))) return id;
    }
    return linkedMessageID(text);
}

std::optional<QString> MarkdownImport::clean(const QString& value) {
    QString id = trimmedBlank(value);
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'))) id = id.mid(1, id.size() - 2);
    if (!id.contains(QLatin1Char('@')) || Text::characterCount(id) > maxMessageIDCharacters)
        return std::nullopt;
    if (id.contains(QLatin1Char('<')) || id.contains(QLatin1Char('>'))) return std::nullopt;
    for (const char32_t c : Text::scalars(id))
        if (Text::isWhiteSpace(c)) return std::nullopt;
    // Normalised so that the same ID spelled with composed or decomposed characters compares
    // equal.
    return Text::nfc(id);
}

// Not a coroutine itself: a braced list passed straight to a coroutine's by-value
// parameter is destroyed twice by g++ 12, so the arguments are moved into one here.
QCoro::Task<MarkdownImport::Report> MarkdownImport::run(QStringList chosen, NoteStoring& notes,
                                                        Lookup account, Progress progress) {
    return importFiles(std::move(chosen), notes, std::move(account), std::move(progress));
}

// The store is held by reference across every suspension, so it must outlive the returned task.
// The other arguments are owned by the coroutine.
QCoro::Task<MarkdownImport::Report> MarkdownImport::importFiles(QStringList chosen, NoteStoring& notes,
                                                                Lookup account, Progress progress) {
    const HeapTrim::WhenDone trim;
    Report report;
    // Futures are named before they are awaited: g++ 12 mishandles a temporary with
    // captures inside a co_await expression.
    QFuture<QStringList> listing = QtConcurrent::run([chosen] { return files(chosen); });
    const QStringList paths = co_await listing;
    if (progress) progress(0, paths.size());
    qsizetype done = 0;
    for (const QString& path : paths) {
        // The file before this one is done: the branches below leave a file with `continue`.
        if (progress && done > 0) progress(done, paths.size());
        ++done;
        const QString name = QFileInfo(path).fileName();
        QFuture<Loaded> reading = QtConcurrent::run([path] { return load(path); });
        const Loaded loaded = co_await reading;
        if (loaded.outcome == Loaded::Outcome::failed) {
            report.failed.push_back(name);
            continue;
        }
        if (loaded.outcome == Loaded::Outcome::tooLong) {
            report.tooLong.push_back(name);
            continue;
        }
        if (loaded.outcome == Loaded::Outcome::noLink) {
            report.noLink.push_back(name);
            continue;
        }
        std::optional<ResolvedIdentity> identity;
        try {
            // A lookup that throws is treated like one that finds nothing: the file lands in
            // notSeen and the import goes on.
            identity = co_await account(loaded.email);
        } catch (...) {
            identity.reset();
        }
        if (!identity) {
            report.notSeen.push_back(name);
            continue;
        }
        // The store refuses empty text; such a file is named rather than passed over silently.
        if (loaded.body.isEmpty()) {
            report.failed.push_back(name);
            continue;
        }
        std::optional<Note> existing;
        try {
            existing = co_await notes.note(*identity);
        } catch (...) {
            report.failed.push_back(name);
            continue;
        }
        try {
            if (!existing) {
                // The counter moves only after the save has returned, so a save that throws is
                // listed by name and not counted as well.
                co_await notes.save(loaded.body, *identity);
                ++report.imported;
                continue;
            }
            const QString current = trimmedBlank(existing->content);
            const QString gap = QStringLiteral("\n\n");
            // Line ends compared alike: a file read through its front matter has LF ends
            // where the note itself may keep CR LF.
            const auto lf = [](QString text) {
                return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            };
            // This makes a repeated import harmless. The gaps around both sides make the body
            // match only as whole paragraphs: "B" is found in a note "A", blank line, "B", but not
            // in "AB". A file skipped here appears nowhere in the report.
            if ((gap + lf(current) + gap).contains(gap + lf(loaded.body) + gap)) continue;
            co_await notes.save(current + gap + loaded.body, *identity);
            ++report.appended;
        } catch (const NoteStoreError& error) {
            // Added below the note it has, the email's note would be past the limit.
            if (error.which() == NoteStoreError::Case::contentTooLong)
                report.tooLong.push_back(name);
            else
                report.failed.push_back(name);
        } catch (...) {
            report.failed.push_back(name);
        }
    }
    // The loop reports a file only when the next one starts, so the last file needs this call.
    if (progress && done > 0) progress(done, paths.size());
    co_return report;
}

QString MarkdownImport::Report::names(const QStringList& list) {
    // Only the first eight names are spelled out: ten files give eight names and " and 2 more".
    QString phrase = list.mid(0, namesPerLine).join(QStringLiteral(", "));
    if (list.size() > namesPerLine)
        phrase +=
            QStringLiteral(" and ") + QString::number(list.size() - namesPerLine) + QStringLiteral(" more");
    return phrase;
}

QString MarkdownImport::Report::summary() const {
    // The imported count is stated even when it is zero; the other parts appear only when they
    // have something to tell.
    QStringList parts{imported == 1 ? QStringLiteral("1 note imported")
                                    : QString::number(imported) + QStringLiteral(" notes imported")};
    if (appended > 0)
        parts.push_back(QString::number(appended) + QStringLiteral(" added under existing notes"));
    QString text = parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    const auto count = [](const QStringList& list) { return QString::number(list.size()); };
    if (!noLink.isEmpty())
        text += QStringLiteral("\n\nNo link to an email (") + count(noLink) + QStringLiteral("): ") +
                names(noLink);
    if (!notSeen.isEmpty())
        text += QStringLiteral("\n\nVantel hasn't seen the email yet (") + count(notSeen) +
                QStringLiteral("): ") + names(notSeen) +
                QStringLiteral(". Open each email once with Vantel running, then import again.");
    if (!tooLong.isEmpty())
        text += QStringLiteral("\n\nToo long for a note, which holds up to ") +
                QLocale(QLocale::English, QLocale::UnitedStates)
                    .toString(static_cast<qlonglong>(maxNoteScalars)) +
                QStringLiteral(" characters (") + count(tooLong) + QStringLiteral("): ") + names(tooLong);
    if (!failed.isEmpty())
        text += QStringLiteral("\n\nCouldn't be read or saved (") + count(failed) + QStringLiteral("): ") +
                names(failed);
    return text;
}

MarkdownImportJournal::MarkdownImportJournal(const QString& path, qsizetype total)
    : path_(path), total_(total) {
    if (path_.isEmpty()) return;
    try {
        // The record is created whole before it is opened, since the open below doesn't create
        // files. If writing fails, fd_ stays -1 and advance() does nothing.
        writeFileAtomically(path_, QByteArray::number(0) + ' ' + QByteArray::number(total_) + '\n');
    } catch (...) {
        return;
    }
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
}

MarkdownImportJournal::~MarkdownImportJournal() {
    // Closes the descriptor but leaves the file. Without a call to finish(), the record stays for
    // read() to find.
    if (fd_ >= 0) ::close(fd_);
}

void MarkdownImportJournal::advance(qsizetype done) {
    if (fd_ < 0) return;
    // Written in place, a few bytes a file, without a sync: a killed process loses no
    // written byte, and the start of the record is already on disk.
    const QByteArray line =
        QByteArray::number(done).rightJustified(10, '0') + ' ' + QByteArray::number(total_) + '\n';
    // Padding the count to ten digits keeps the line the same length for the whole run, so each
    // write covers the last one exactly: 12 of 300 is "0000000012 300" and a line end. The file is
    // cut to length only after a complete write.
    if (::pwrite(fd_, line.constData(), static_cast<size_t>(line.size()), 0) == line.size())
        static_cast<void>(::ftruncate(fd_, line.size()));
}

void MarkdownImportJournal::finish() {
    if (path_.isEmpty()) return;
    // Resetting the descriptor and the path makes later calls to finish() or advance() do nothing,
    // and keeps the destructor from closing the descriptor twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    QFile::remove(path_);
    path_.clear();
}

std::optional<MarkdownImportJournal::Unfinished> MarkdownImportJournal::read(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> fields = file.read(64).trimmed().split(' ');
    if (fields.size() != 2) return std::nullopt;
    bool doneOK = false, totalOK = false;
    const qsizetype done = fields[0].toLongLong(&doneOK);
    const qsizetype total = fields[1].toLongLong(&totalOK);
    // A count equal to the total is accepted, because a record that still exists means finish()
    // was not reached. An import of no files, "0 0", reads as none.
    if (!doneOK || !totalOK || done < 0 || total <= 0 || done > total) return std::nullopt;
    return Unfinished{done, total};
}

QString MarkdownImportJournal::sentence(const Unfinished& unfinished) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Both numbers go into one arg() call, which replaces the two markers in a single pass.
    return QStringLiteral("Imported %1 of %2 notes; choose Import Markdown Notes\u2026 again to finish.")
        .arg(english.toString(static_cast<qlonglong>(unfinished.done)),
             english.toString(static_cast<qlonglong>(unfinished.total)));
}

}  // namespace vantel
