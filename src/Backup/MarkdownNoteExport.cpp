/*
 * Writes the notes of a backup snapshot as Markdown files with a quoted header into a new dated
 * folder. All text is rendered in memory first, then written to a staging folder inside the
 * destination, which a rename turns into the final folder once its content is complete. A marker
 * file in the staging folder repeats the token from the folder's name. Both the sweep of stale
 * folders and removeLeftover() compare the two before they delete a tree. Entries are reached
 * relative to open folder descriptors, so the steps of an export stay in the folder that was
 * opened at its start.
 */
#include "Backup/MarkdownNoteExport.h"

#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Support/PrivateFiles.h"
#include "Support/Text.h"
#include "Support/UnfinishedWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel {

namespace {

[[noreturn]] void cannotWrite() {
    throw BackupError(BackupError::Case::cannotWrite);
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Owns one descriptor and closes it at the end of its scope; a negative number means it holds
// none. Copying is ruled out because two owners would close the same number twice, and the second
// close could hit a file opened in between.
class ExportDescriptor {
public:
    explicit ExportDescriptor(int fd = -1) : fd_(fd) {}
    ~ExportDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ExportDescriptor(const ExportDescriptor&) = delete;
    ExportDescriptor& operator=(const ExportDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Looks at the entry itself, so a link that leads nowhere still counts as a taken name. Every
// error reads as "not there", which makes this a way to pick a name and not a guarantee: the
// mkdirat for the staging folder still refuses a name that is taken.
bool exists(int folder, const QByteArray& name) {
    struct stat info{};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// O_NOFOLLOW with O_DIRECTORY makes a link or a plain file fail here, with -1 as the result. The
// caller owns the descriptor.
int openFolder(int parent, const QByteArray& name) {
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes `name` in `folder` with everything in it. A symbolic link is removed itself,
// never followed, so nothing outside the tree is touched.
bool removeTree(int folder, const QByteArray& name) {
    struct stat info{};
    // An entry that is already gone counts as removed, so two exports clearing the same tree do
    // not fail each other.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    const int fd = openFolder(folder, name);
    if (fd < 0) return false;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return false;
    }
    // The names are collected before anything is deleted, because readdir does not promise which
    // entries it returns while the folder is changing.
    std::vector<QByteArray> children;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..") children.push_back(child);
    }
    bool removed = true;
    // The recursive call stands left of the && so that it runs for each child even after one has
    // failed. A single failure then keeps this folder and makes the result false. The descriptor
    // belongs to the listing since fdopendir, so closedir must wait until the children are done.
    for (const QByteArray& child : children) removed = removeTree(::dirfd(listing), child) && removed;
    ::closedir(listing);
    return removed && (::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// One new file, created owner-only and exclusively (never through a link), written
// whole and flushed to disk.
void createFile(int folder, const QByteArray& name, const QByteArray& bytes) {
    ExportDescriptor fd(
        ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) cannotWrite();
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()) || ::fsync(fd.get()) != 0) cannotWrite();
}

void createFolder(int parent, const QByteArray& name) {
    if (::mkdirat(parent, name.constData(), 0700) != 0) cannotWrite();
}

// Cuts the nanoseconds to whole milliseconds, the unit of the cutoff it is compared with: 5
// seconds and 999999999 nanoseconds give 5999.
std::int64_t modifiedMilliseconds(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// True only when the marker is a regular file whose whole content is the token. A marker that is
// absent, unreadable or of another size gives false, which callers take as "do not delete the
// tree".
bool markerHolds(int staging, const QByteArray& token) {
    struct stat info{};
    const QByteArray marker = QFile::encodeName(MarkdownNoteExport::markerName);
    if (::fstatat(staging, marker.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_size != token.size()) return false;
    // Non-blocking, so a marker swapped for a FIFO after the check cannot hang the export.
    ExportDescriptor fd(
        ::openat(staging, marker.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return false;
    // Checked again on the open descriptor, since the name may lead to another file than the one
    // fstatat saw.
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    char buffer[16];
    qsizetype total = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer. The buffer is larger than the 8 characters of a token, so a marker that grew
    // after the size check reads as longer and does not match.
    while (total < static_cast<qsizetype>(sizeof buffer)) {
        const ssize_t got = ::read(fd.get(), buffer + total, sizeof buffer - static_cast<size_t>(total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        total += got;
    }
    return QByteArray(buffer, total) == token;
}

// Deletes staging folders that earlier exports left in the destination. A folder goes only if its
// name yields a token, it is a real folder, it has not changed since the cutoff and its marker
// holds that same token. The age limit spares folders changed recently, which another export may
// still be filling.
void removeStaleStagingFolders(int destination, const QDateTime& now) {
    // closedir closes the descriptor it was given, so the listing works on a duplicate and the
    // caller's own stays open for the rest of the export.
    const int listingFd = ::dup(destination);
    if (listingFd < 0) cannotWrite();
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        cannotWrite();
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on an error; only errno tells them apart. It is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0) cannotWrite();

    const std::int64_t cutoff = now.toMSecsSinceEpoch() - MarkdownNoteExport::staleAfterSeconds * 1000;
    for (const QByteArray& name : names) {
        const auto token = MarkdownNoteExport::stagingToken(QFile::decodeName(name));
        if (!token) continue;
        struct stat info{};
        if (::fstatat(destination, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // another export finished meanwhile
            cannotWrite();
        }
        // A folder last modified exactly at the cutoff already counts as stale.
        if (!S_ISDIR(info.st_mode) || modifiedMilliseconds(info) > cutoff) continue;
        {
            ExportDescriptor staging(openFolder(destination, name));
            if (!staging.valid() || !markerHolds(staging.get(), token->toUtf8())) continue;
        }
        if (!removeTree(destination, name)) cannotWrite();
    }
}

// The first eight characters of a UUID without braces come before its first dash, so they are
// hexadecimal digits only, the form stagingToken() accepts.
QString stagingName() {
    return MarkdownNoteExport::stagingPrefix +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8) +
           MarkdownNoteExport::stagingSuffix;
}

// Fills the staging folder, marker first, so that an export cut short during the notes leaves a
// folder the cleanup can recognise. The callback gets each name, relative to the staging folder,
// before that entry is created, and stops the export by throwing. The templates' folder is made
// only when there are templates.
void writeInto(int staging, const QString& token, const std::vector<MarkdownNoteExport::File>& notes,
               const std::vector<MarkdownNoteExport::File>& templates,
               const std::function<void(const QString&)>& before) {
    before(MarkdownNoteExport::markerName);
    createFile(staging, QFile::encodeName(MarkdownNoteExport::markerName), token.toUtf8());
    for (const auto& file : notes) {
        before(file.name);
        createFile(staging, QFile::encodeName(file.name), file.text.toUtf8());
    }
    if (!templates.empty()) {
        const QString folderName = QStringLiteral("Templates");
        before(folderName);
        createFolder(staging, QFile::encodeName(folderName));
        ExportDescriptor folder(openFolder(staging, QFile::encodeName(folderName)));
        if (!folder.valid()) cannotWrite();
        for (const auto& file : templates) {
            before(folderName + QLatin1Char('/') + file.name);
            createFile(folder.get(), QFile::encodeName(file.name), file.text.toUtf8());
        }
        if (::fsync(folder.get()) != 0) cannotWrite();
    }
    // Flushing a file does not by itself make its entry in the folder durable, so the folders are
    // flushed too. This has to happen before the rename, or a power cut could leave the final name
    // on a folder with files missing.
    if (::fsync(staging) != 0) cannotWrite();
}

// The folder name once the move cannot replace anything: renameat2 refuses a taken name.
// Only a file system without that flag gets the plain rename after a fresh check.
void moveIntoPlace(int destination, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(destination, from.constData(), destination, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    // EINVAL is how renameat2 reports a flag the file system does not support; any other error, a
    // taken name included, ends the export. The fresh check matters because a plain rename would
    // silently replace an empty folder of that name.
    if (errno != EINVAL || exists(destination, to)) cannotWrite();
    if (::renameat(destination, from.constData(), destination, to.constData()) != 0) cannotWrite();
}

}  // namespace

MarkdownNoteExport::Result MarkdownNoteExport::exportNotes(const QString& databasePath,
                                                           const QString& destination, const QDateTime& now) {
    return exportNotes(databasePath, destination, now, Options{});
}

MarkdownNoteExport::Result MarkdownNoteExport::exportNotes(const QString& databasePath,
                                                           const QString& destination, const QDateTime& now,
                                                           const Options& options) {
    return exportSnapshot(BackupDatabase::snapshot(databasePath), destination, now, options);
}

MarkdownNoteExport::Result MarkdownNoteExport::exportSnapshot(const BackupSnapshot& snapshot,
                                                              const QString& destination,
                                                              const QDateTime& now, const Options& options) {
    std::vector<File> notes;
    std::vector<File> templates;
    // Rendering comes before the destination is even opened, so a failure here leaves the disk as
    // it was.
    try {
        notes = files(snapshot);
        templates = templateFiles(snapshot);
    } catch (const std::exception& error) {
        throw BackupError::from(error);
    }

    ExportDescriptor folder(
        ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) cannotWrite();
    removeStaleStagingFolders(folder.get(), now);
    // Without notes no folder is made, even if there are templates: the result names the
    // destination itself, with both counts zero. The sweep above has run by then.
    if (notes.empty()) return Result{destination, 0, 0};

    // Passes a BackupError from the hook on unchanged and converts other standard exceptions, so a
    // hook that fails looks to the caller like any failed export.
    const auto before = [&](const QString& name) {
        if (!options.beforeWrite) return;
        try {
            options.beforeWrite(name);
        } catch (const BackupError&) {
            throw;
        } catch (const std::exception& error) {
            throw BackupError::from(error);
        }
    };
    QString staging = stagingName();
    while (exists(folder.get(), QFile::encodeName(staging))) staging = stagingName();
    const QByteArray stagingBytes = QFile::encodeName(staging);
    before(staging);
    // Noted first, so the next launch removes what a kill would leave.
    const UnfinishedWrites::Noted stagingNote(QDir(destination).absoluteFilePath(staging));
    createFolder(folder.get(), stagingBytes);

    QString finalName;
    try {
        ExportDescriptor stagingFd(openFolder(folder.get(), stagingBytes));
        if (!stagingFd.valid()) cannotWrite();
        // The token can be dereferenced unchecked because stagingName() builds exactly the shape
        // stagingToken() accepts.
        writeInto(stagingFd.get(), *stagingToken(staging), notes, templates, before);

        const QString base = QStringLiteral("Vantel Notes ") + BackupExporter::dayStamp(now, options.zone);
        finalName = base;
        // Takes the first free name: the plain base, then the base with 2, 3 and so on. If the
        // base and "2" exist for this day, the folder ends in "3". A name taken between this check
        // and the move makes the move fail instead of replacing it.
        for (int number = 2; exists(folder.get(), QFile::encodeName(finalName)); ++number)
            finalName = base + QLatin1Char(' ') + QString::number(number);
        before(finalName);
        moveIntoPlace(folder.get(), stagingBytes, QFile::encodeName(finalName));
        ::fsync(folder.get());
        // The marker goes once the folder has its name; a leftover marker does no harm.
        ::unlinkat(stagingFd.get(), QFile::encodeName(markerName).constData(), 0);
    } catch (...) {
        // The outcome of this cleanup is ignored, so the caller sees the error that stopped the
        // export. The bare throw inside the inner try raises that error again just to sort it by
        // type.
        removeTree(folder.get(), stagingBytes);
        try {
            throw;
        } catch (const BackupError&) {
            throw;
        } catch (const std::exception& error) {
            throw BackupError::from(error);
        }
    }
    return Result{QDir(destination).filePath(finalName), static_cast<std::int64_t>(notes.size()),
                  static_cast<std::int64_t>(templates.size())};
}

// The result tells whether the path is named like a staging folder, not whether anything was
// removed. It is false for a foreign name, and true even when the parent cannot be opened or a
// check below leaves the entry in place.
bool MarkdownNoteExport::removeLeftover(const QString& path) {
    const QFileInfo info(path);
    const auto token = stagingToken(info.fileName());
    if (!token) return false;
    ExportDescriptor parent(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return true;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat entry{};
    // A link, a plain file or a folder of another user is left alone, whatever its name.
    if (::fstatat(parent.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid())
        return true;
    bool marked = false;
    {
        ExportDescriptor staging(openFolder(parent.get(), name));
        marked = staging.valid() && markerHolds(staging.get(), token->toUtf8());
    }
    // Unmarked, it was killed before writing anything: only an empty folder goes.
    if (marked)
        removeTree(parent.get(), name);
    else
        ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
    return true;
}

// Gives the eight hexadecimal digits between prefix and suffix, so the prefix, "1A2B3C4D" and the
// suffix yield "1A2B3C4D". The exact length rules out seven or nine digits, and also a short name
// in which prefix and suffix overlap.
std::optional<QString> MarkdownNoteExport::stagingToken(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    const QByteArray prefix = stagingPrefix.toUtf8();
    const QByteArray suffix = stagingSuffix.toUtf8();
    if (!bytes.startsWith(prefix) || !bytes.endsWith(suffix)) return std::nullopt;
    if (bytes.size() != prefix.size() + 8 + suffix.size()) return std::nullopt;
    const QByteArray token = bytes.mid(prefix.size(), 8);
    // The cast is needed because isxdigit is undefined for negative values, which a byte above
    // 0x7F may have as a plain char.
    for (const char c : token)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return QString::fromLatin1(token);
}

// Collects tags, status and reminder for each note from two sources: rows on the note and rows on
// its email. Tags of both are merged, while for status and reminder the email's rows are applied
// last and win. Notes with no such row get no entry, so callers need a default.
std::map<QString, MarkdownNoteExport::Organisation> MarkdownNoteExport::organisations(
    const BackupSnapshot& snapshot) {
    std::unordered_map<std::string, QString> tagNames;
    for (const BackupTag& tag : snapshot.tags) tagNames.try_emplace(tag.id, fromUtf8(tag.name));

    // The tags, status and reminder the app writes on the note's email today count as the
    // note's own, beside those the older note tables still hold.
    std::unordered_map<std::string, std::vector<QString>> notesOfEmail;
    for (const BackupNote& note : snapshot.notes)
        notesOfEmail[note.emailReferenceId].push_back(fromUtf8(note.id));
    const auto emailNotes = [&](const std::string& email) -> const std::vector<QString>& {
        // Static, because the lambda returns a reference and needs an empty list that outlives the
        // call.
        static const std::vector<QString> none;
        const auto found = notesOfEmail.find(email);
        return found == notesOfEmail.end() ? none : found->second;
    };

    std::map<QString, Organisation> result;
    const auto addTag = [&](const QString& noteID, const std::string& tagID) {
        const auto name = tagNames.find(tagID);
        // Tested before result[noteID] is touched, so a tag row whose tag is missing does not
        // create an empty entry.
        if (name == tagNames.end()) return;
        QStringList& tags = result[noteID].tags;
        if (!tags.contains(name->second)) tags.push_back(name->second);
    };
    for (const BackupNoteTag& row : snapshot.noteTags) addTag(fromUtf8(row.noteId), row.tagId);
    for (const BackupEmailTag& row : snapshot.emailTags)
        for (const QString& note : emailNotes(row.emailReferenceId)) addTag(note, row.tagId);
    // Sorts by the folded name and settles ties by the exact one: "beta", "alpha", "Alpha" become
    // "Alpha", "alpha", "beta", since "A" is 0x41 and "a" is 0x61. It runs after both tag sources
    // have been added, and nothing below adds tags.
    for (auto& [id, organisation] : result) {
        // Folded and composed first, then the names themselves; UTF-8 bytes order as code points.
        std::vector<std::pair<std::pair<QByteArray, QByteArray>, QString>> keyed;
        keyed.reserve(static_cast<size_t>(organisation.tags.size()));
        for (const QString& tag : organisation.tags)
            keyed.push_back({{Text::nfc(Text::foldCase(tag)).toUtf8(), tag.toUtf8()}, tag});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        organisation.tags.clear();
        for (auto& entry : keyed) organisation.tags.push_back(std::move(entry.second));
    }
    for (const BackupNoteStatus& row : snapshot.noteStatus) {
        Organisation& organisation = result[fromUtf8(row.noteId)];
        organisation.status = fromUtf8(row.status);
        organisation.dueOn = row.dueOn ? std::optional(fromUtf8(*row.dueOn)) : std::nullopt;
    }
    for (const BackupFollowUpReminder& row : snapshot.followUpReminders) {
        Organisation& organisation = result[fromUtf8(row.noteId)];
        organisation.remindAt = row.remindAt;
        organisation.snoozedUntil = row.snoozedUntil;
    }
    // Has to follow the loop over noteStatus to override it. Status and due date are replaced
    // together: a note with a due date whose email row has none ends up without one. Each note of
    // the email receives the same values.
    for (const BackupEmailStatus& row : snapshot.emailStatus)
        for (const QString& note : emailNotes(row.emailReferenceId)) {
            Organisation& organisation = result[note];
            organisation.status = fromUtf8(row.status);
            organisation.dueOn = row.dueOn ? std::optional(fromUtf8(*row.dueOn)) : std::nullopt;
        }
    for (const BackupEmailReminder& row : snapshot.emailReminders)
        for (const QString& note : emailNotes(row.emailReferenceId)) {
            Organisation& organisation = result[note];
            organisation.remindAt = row.remindAt;
            organisation.snoozedUntil = row.snoozedUntil;
        }
    return result;
}

// Renders one file per note in snapshot order, which also decides who gets the plain name when two
// clash. The map holds pointers into the snapshot, which must stay alive and unchanged meanwhile.
// A note whose reference is missing is still exported, just without the lines naming its email.
std::vector<MarkdownNoteExport::File> MarkdownNoteExport::files(const BackupSnapshot& snapshot) {
    std::unordered_map<std::string, const BackupReference*> references;
    for (const BackupReference& reference : snapshot.references)
        references.try_emplace(reference.id, &reference);
    const auto organised = organisations(snapshot);
    const Organisation none;

    std::vector<File> result;
    result.reserve(snapshot.notes.size());
    QSet<QString> used;
    int position = 0;
    for (const BackupNote& note : snapshot.notes) {
        ++position;
        const auto reference = references.find(note.emailReferenceId);
        const auto organisation = organised.find(fromUtf8(note.id));
        result.push_back({uniqueName(baseName(note, position), used),
                          render(note, reference == references.end() ? nullptr : reference->second,
                                 organisation == organised.end() ? none : organisation->second)});
    }
    return result;
}

std::vector<MarkdownNoteExport::File> MarkdownNoteExport::templateFiles(const BackupSnapshot& snapshot) {
    std::vector<File> result;
    result.reserve(snapshot.noteTemplates.size());
    // Separate from the set used for notes, because templates are written to a folder of their own
    // and cannot clash with them.
    QSet<QString> used;
    int position = 0;
    for (const BackupNoteTemplate& noteTemplate : snapshot.noteTemplates) {
        ++position;
        result.push_back(
            {uniqueName(baseName(fromUtf8(noteTemplate.id), position, QStringLiteral("template-")), used),
             renderTemplate(noteTemplate)});
    }
    return result;
}

QString MarkdownNoteExport::baseName(const BackupNote& note, int position) {
    return baseName(fromUtf8(note.id), position, QStringLiteral("note-"));
}

// Keeps only the hexadecimal digits of the id, so no slash or dot from it can reach a file name.
// "3F2A-91bc-77" becomes "3f2a91bc77" and gives the prefix with "3f2a91bc". With fewer than eight
// digits the position stands in, so position 7 gives "00000007".
QString MarkdownNoteExport::baseName(const QString& id, int position, const QString& prefix) {
    QString digits;
    for (const QChar c : Text::lowercased(id))
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) digits.append(c);
    if (digits.size() >= 8) return prefix + digits.left(8);
    return prefix + QString::asprintf("%08d", position);
}

// Adds the name it returns to the set, so one set must serve all files of a folder. Names are
// compared composed and in lower case, which keeps them apart on file systems that ignore case
// too. A second "note-3f2a91bc" becomes "note-3f2a91bc-2.md".
QString MarkdownNoteExport::uniqueName(const QString& base, QSet<QString>& used) {
    QString candidate = base + QStringLiteral(".md");
    for (int number = 2;; ++number) {
        const QString key = Text::lowercased(Text::nfc(candidate));
        if (!used.contains(key)) {
            used.insert(key);
            return candidate;
        }
        candidate = base + QLatin1Char('-') + QString::number(number) + QStringLiteral(".md");
    }
}

// Builds a double-quoted YAML value, the style that allows escapes, so any text fits on one header
// line. The continue statements in the switch move on to the next character and so skip the
// appending below it.
QString MarkdownNoteExport::yamlQuoted(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out.append(QLatin1Char('"'));
    for (const char32_t scalar : Text::scalars(value)) {
        switch (scalar) {
            case U'\\':
                out.append(QStringLiteral("\\\\"));
                continue;
            case U'"':
                out.append(QStringLiteral("\\\""));
                continue;
            case U'\t':
                out.append(QStringLiteral("\\t"));
                continue;
            case U'\n':
                out.append(QStringLiteral("\\n"));
                continue;
            case U'\r':
                out.append(QStringLiteral("\\r"));
                continue;
            default:
                break;
        }
        if (scalar < 0x20 || scalar == 0x7F || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029) {
            out.append(QString::asprintf("\\u%04X", static_cast<unsigned>(scalar)));
        } else if (scalar > 0xFFFF) {
            // Splits the character into a UTF-16 surrogate pair. For U+1F600 the shifted value is
            // 0xF600; its upper part 0x3D gives 0xD83D and its lower ten bits 0x200 give 0xDE00.
            const char32_t shifted = scalar - 0x10000;
            out.append(QChar(static_cast<char16_t>(0xD800 + (shifted >> 10))));
            out.append(QChar(static_cast<char16_t>(0xDC00 + (shifted & 0x3FF))));
        } else {
            out.append(QChar(static_cast<char16_t>(scalar)));
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

// Rounds down, so times before 1970 keep their order: -1 becomes second -1, which is
// 1969-12-31T23:59:59Z, where integer division would give 0. The Z is literal text and holds
// because the time is built in UTC.
QString MarkdownNoteExport::date(std::int64_t milliseconds) {
    const auto seconds = static_cast<std::int64_t>(std::floor(static_cast<double>(milliseconds) / 1000.0));
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

namespace {

// Puts one blank line between header and content and makes sure the file ends in a newline without
// doubling one already there. "Hi" after the closing dashes gives "---", an empty line and "Hi".
QString assembled(const QStringList& lines, const QString& content) {
    QString text = lines.join(QLatin1Char('\n'));
    text += QStringLiteral("\n\n");
    text += content;
    if (!content.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    return text;
}

}  // namespace

// The email is named as the import finds it again: its Message-ID, or for an email
// without one the digest of its headers, and its account, which tells apart the copies
// of one email that two accounts received.
QString MarkdownNoteExport::render(const BackupNote& note, const BackupReference* reference,
                                   const Organisation& organisation) {
    QStringList lines{QStringLiteral("---"),
                      QStringLiteral("tobrenz_note_id: ") + yamlQuoted(fromUtf8(note.id))};
    if (reference) {
        if (reference->messageId)
            lines.push_back(QStringLiteral("message_id: ") + yamlQuoted(fromUtf8(*reference->messageId)));
        else if (reference->fallbackFingerprint)
            lines.push_back(QStringLiteral("fingerprint: ") +
                            yamlQuoted(fromUtf8(*reference->fallbackFingerprint)));
        if (reference->accountKey)
            lines.push_back(QStringLiteral("account: ") + yamlQuoted(fromUtf8(*reference->accountKey)));
    }
    lines.push_back(QStringLiteral("created: ") + yamlQuoted(date(note.createdAt)));
    lines.push_back(QStringLiteral("updated: ") + yamlQuoted(date(note.updatedAt)));
    // Each tag is quoted by itself, so a comma inside one does not split it: the tags "a, b" and
    // "c" give ["a, b", "c"]. Without tags the line is left out.
    if (!organisation.tags.isEmpty()) {
        QStringList quoted;
        for (const QString& tag : organisation.tags) quoted.push_back(yamlQuoted(tag));
        lines.push_back(QStringLiteral("tags: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    if (organisation.status) lines.push_back(QStringLiteral("status: ") + yamlQuoted(*organisation.status));
    if (organisation.dueOn) lines.push_back(QStringLiteral("due: ") + yamlQuoted(*organisation.dueOn));
    // Reminder times are multiplied by 1000 because date() takes milliseconds, whereas the created
    // and updated times are passed to it as they are.
    if (organisation.remindAt)
        lines.push_back(QStringLiteral("remind_at: ") + yamlQuoted(date(*organisation.remindAt * 1000)));
    if (organisation.snoozedUntil)
        lines.push_back(QStringLiteral("snoozed_until: ") +
                        yamlQuoted(date(*organisation.snoozedUntil * 1000)));
    lines.push_back(QStringLiteral("---"));
    return assembled(lines, fromUtf8(note.content));
}

// Same layout as a note, but with its own id key and a name, and no lines for an email or
// organisation.
QString MarkdownNoteExport::renderTemplate(const BackupNoteTemplate& noteTemplate) {
    const QStringList lines{QStringLiteral("---"),
                            QStringLiteral("tobrenz_template_id: ") + yamlQuoted(fromUtf8(noteTemplate.id)),
                            QStringLiteral("name: ") + yamlQuoted(fromUtf8(noteTemplate.name)),
                            QStringLiteral("created: ") + yamlQuoted(date(noteTemplate.createdAt)),
                            QStringLiteral("updated: ") + yamlQuoted(date(noteTemplate.updatedAt)),
                            QStringLiteral("---")};
    return assembled(lines, fromUtf8(noteTemplate.body));
}

}  // namespace vantel
