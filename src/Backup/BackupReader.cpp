#include "Backup/BackupReader.h"

#include "Backup/BackupChecks.h"
#include "Backup/BackupChecksum.h"
#include "Backup/BackupDecoding.h"
#include "Backup/BackupSectionChecks.h"
#include "Notes/MessageIdentityService.h"
#include "Support/DatabaseFiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <streambuf>
#include <string_view>
#include <utility>

namespace vantel {

using namespace backupchecks;

std::int64_t ValidatedBackup::accountCount() const {
    std::unordered_set<std::string> accounts;
    for (const auto& reference : references)
        if (reference.accountKey) accounts.insert(*reference.accountKey);
    return static_cast<std::int64_t>(accounts.size());
}

// MARK: Reading the file

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool readFully(int fd, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::int64_t BackupReader::envelopeBound(std::int64_t maxFileBytes) {
    constexpr std::int64_t header = 91, tag = 16, chunk = 4096;
    if (maxFileBytes <= 0) return maxFileBytes + header + tag;
    const std::int64_t chunks = maxFileBytes / chunk + (maxFileBytes % chunk != 0 ? 1 : 0);
    if (chunks > (std::numeric_limits<std::int64_t>::max() - header - maxFileBytes) / tag)
        return std::numeric_limits<std::int64_t>::max();
    return maxFileBytes + header + tag * chunks;
}

QByteArray BackupReader::readBounded(int fd, std::int64_t maximumBytes) {
    if (maximumBytes == std::numeric_limits<std::int64_t>::max())
        throw BackupError(BackupError::Case::tooLarge);
    struct stat info{};
    std::int64_t hint = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position >= 0 && info.st_size > position) hint = info.st_size - position;
    }
    QByteArray data;
    constexpr std::int64_t step = 1 << 20;
    while (data.size() <= maximumBytes) {
        const std::int64_t room = maximumBytes - data.size() + 1;
        const std::int64_t want =
            std::min<std::int64_t>(room, std::max<std::int64_t>(step, hint - data.size() + 1));
        const qsizetype held = data.size();
        data.resize(held + static_cast<qsizetype>(want));
        std::size_t got = 0;
        if (!readFully(fd, data.data() + held, static_cast<std::size_t>(want), got))
            throw BackupError(BackupError::Case::cannotRead);
        data.resize(held + static_cast<qsizetype>(got));
        if (got < static_cast<std::size_t>(want)) break;  // end of file
    }
    if (data.size() > maximumBytes) throw BackupError(BackupError::Case::tooLarge);
    return data;
}

namespace {

// A chosen file opened for reading: never the live database (closing the descriptor would
// drop SQLite's locks), non-blocking so that a FIFO or device never waits for a writer, and
// its type judged on this very descriptor, so that nothing can be swapped in between.
Descriptor openChosen(const QString& path, struct stat& info) {
    if (DatabaseFiles::areOpen(path)) throw BackupError(BackupError::Case::cannotRead);
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw BackupError(BackupError::Case::cannotRead);
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw BackupError(BackupError::Case::cannotRead);
    return fd;
}

BackupReader::SealedFile::Identity identityOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// The text of a backup as the decoder reads it, a piece at a time. A piece that can't be had
// (a damaged chunk, a read error) ends the text there; its throw is kept for after the decode,
// which would take it for a malformed document. Every piece is also searched for the format's
// name, as parse searches a whole text.
class PieceText final : public std::streambuf {
public:
    PieceText(const BackupReader::Pieces& next, std::int64_t maximumBytes)
        : next_(next), most_(maximumBytes) {}

    // Reads what the decode left, so that every piece is checked as a whole read checks it,
    // then throws what any piece threw.
    void finish() {
        while (!failure_ && underflow() != traits_type::eof()) setg(egptr(), egptr(), egptr());
        if (failure_) std::rethrow_exception(failure_);
    }
    bool named() const { return named_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();
        const char* data = nullptr;
        std::size_t size = 0;
        try {
            do {
                if (!next_(data, size)) {
                    ended_ = true;
                    return traits_type::eof();
                }
            } while (size == 0);
            read_ += static_cast<std::int64_t>(size);
            if (read_ > most_) throw BackupError(BackupError::Case::tooLarge);
        } catch (...) {
            failure_ = std::current_exception();
            ended_ = true;
            return traits_type::eof();
        }
        look(std::string_view(data, size));
        char* begin = const_cast<char*>(data);  // only read through the get area
        setg(begin, begin, begin + size);
        return traits_type::to_int_type(*gptr());
    }

private:
    // The name may straddle two pieces: the end of the one before is searched with this one's start.
    void look(std::string_view piece) {
        static constexpr std::string_view name = BackupDocument::formatName;
        if (named_) return;
        const std::size_t keep = name.size() - 1;
        std::string joined = tail_;
        joined.append(piece.substr(0, keep));
        if (joined.find(name) != std::string::npos || piece.find(name) != std::string_view::npos) {
            named_ = true;
            return;
        }
        // The last bytes read so far, which a later piece may complete.
        if (piece.size() >= keep) {
            tail_.assign(piece.substr(piece.size() - keep));
        } else {
            tail_.append(piece);
            if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
        }
    }

    const BackupReader::Pieces& next_;
    const std::int64_t most_;
    std::int64_t read_ = 0;
    std::string tail_;
    std::exception_ptr failure_;
    bool ended_ = false;
    bool named_ = false;
};

}  // namespace

BackupReader::LoadedBackup BackupReader::load(const QString& path, const BackupLimits& limits) {
    struct stat info{};
    const Descriptor fd = openChosen(path, info);
    char start[8] = {};
    std::size_t got = 0;
    if (!readFully(fd.get(), start, sizeof start, got)) throw BackupError(BackupError::Case::cannotRead);
    const bool envelope = got == sizeof start && std::memcmp(start, envelopeMagic, sizeof start) == 0;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) throw BackupError(BackupError::Case::cannotRead);

    const std::int64_t bound = envelope ? envelopeBound(limits.maxFileBytes) : limits.maxFileBytes;
    if (bound >= std::numeric_limits<std::int64_t>::max() || size > bound)
        throw BackupError(BackupError::Case::tooLarge);
    if (envelope) {
        // Only the header is read now: the rest waits for the passphrase and is read then.
        QByteArray head(BackupEnvelope::headerLength, Qt::Uninitialized);
        if (!readFully(fd.get(), head.data(), static_cast<std::size_t>(head.size()), got))
            throw BackupError(BackupError::Case::cannotRead);
        head.resize(static_cast<qsizetype>(got));
        SealedFile file{
            path, BackupEnvelope::inspect(head, size, limits, BackupEnvelope::standardMinimumIterations),
            identityOf(info)};
        file.identity.size = size;
        return {ValidatedBackup{}, std::move(file)};
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const Pieces pieces = [&](const char*& data, std::size_t& length) {
        if (!readFully(fd.get(), buffer.data(), static_cast<std::size_t>(buffer.size()), length))
            throw BackupError(BackupError::Case::cannotRead);
        data = buffer.constData();
        return length > 0;
    };
    return {parsePieces(pieces, limits), std::nullopt};
}

ValidatedBackup BackupReader::open(const SealedFile& file, const SecretBytes& secret,
                                   const BackupLimits& limits, const std::atomic<bool>* cancel) {
    const auto changed = [] { return BackupError(BackupError::Case::changedSinceChosen); };
    struct stat info{};
    const Descriptor fd = [&] {
        try {
            return openChosen(file.path, info);
        } catch (const BackupError&) {
            throw changed();  // gone, or no longer a file
        }
    }();
    if (identityOf(info) != file.identity) throw changed();
    // The header first, so that a file put in its place is told apart from a wrong passphrase.
    const QByteArray& chosen = file.sealed.header.bytes;
    QByteArray head(chosen.size(), Qt::Uninitialized);
    std::size_t got = 0;
    if (!readFully(fd.get(), head.data(), static_cast<std::size_t>(head.size()), got))
        throw BackupError(BackupError::Case::cannotRead);
    if (head.left(static_cast<qsizetype>(got)) != chosen || ::lseek(fd.get(), 0, SEEK_SET) != 0)
        throw changed();
    // The file is read up to the length it had when chosen: a shorter or longer one has changed.
    std::int64_t left = file.identity.size;
    BackupEnvelope::Opener opener(
        [&](char* into, std::size_t most) -> std::size_t {
            std::size_t n = 0;
            if (!readFully(fd.get(), into, most, n)) throw BackupError(BackupError::Case::cannotRead);
            if (static_cast<std::int64_t>(n) > left || (n < most && static_cast<std::int64_t>(n) != left))
                throw changed();
            left -= static_cast<std::int64_t>(n);
            return n;
        },
        secret, limits, BackupEnvelope::standardMinimumIterations, cancel);
    ValidatedBackup backup =
        parsePieces([&](const char*& data, std::size_t& size) { return opener.next(data, size); }, limits);
    if (backup.schemaVersion != file.sealed.header.payloadSchemaVersion)
        throw BackupError(BackupError::Case::malformed);
    return backup;
}

// MARK: Parsing

ValidatedBackup BackupReader::parse(const QByteArray& bytes, const BackupLimits& limits) {
    if (bytes.size() > limits.maxFileBytes) throw BackupError(BackupError::Case::tooLarge);
    DecodedBackup decoded = decodeBackup(bytes);
    const bool named = !decoded.header && bytes.contains(BackupDocument::formatName);
    return checkDecoded(std::move(decoded), named, limits);
}

ValidatedBackup BackupReader::parse(SecureBytes& text, const BackupLimits& limits) {
    if (text.size() > limits.maxFileBytes) throw BackupError(BackupError::Case::tooLarge);
    DecodedBackup decoded = decodeBackup(text.view());
    const bool named = !decoded.header && text.view().contains(BackupDocument::formatName);
    text.wipe();
    return checkDecoded(std::move(decoded), named, limits);
}

ValidatedBackup BackupReader::parsePieces(const Pieces& next, const BackupLimits& limits) {
    PieceText text(next, limits.maxFileBytes);
    DecodedBackup decoded = decodeBackup(text);
    text.finish();
    const bool named = !decoded.header && text.named();
    return checkDecoded(std::move(decoded), named, limits);
}

ValidatedBackup BackupReader::checkDecoded(DecodedBackup&& decoded, bool named, const BackupLimits& limits) {
    const auto& header = decoded.header;
    if (!header) throw BackupError(named ? BackupError::Case::malformed : BackupError::Case::notABackup);
    if (header->format != std::optional<std::string>(BackupDocument::formatName))
        throw BackupError(BackupError::Case::notABackup);
    if (!header->schemaVersion || *header->schemaVersion < 1) throw BackupError(BackupError::Case::malformed);
    if (*header->schemaVersion > BackupDocument::currentSchemaVersion)
        throw BackupError::unsupportedFutureVersion(*header->schemaVersion);

    std::optional<std::string> stored;
    switch (header->checksum) {
        case BackupHeader::Checksum::text:
            if (!isDigest(header->checksumText)) throw BackupError(BackupError::Case::integrityCheckFailed);
            stored = header->checksumText;
            break;
        case BackupHeader::Checksum::absent:
            if (*header->schemaVersion != 1) throw BackupError(BackupError::Case::integrityCheckFailed);
            break;
        case BackupHeader::Checksum::unusable:
            throw BackupError(BackupError::Case::integrityCheckFailed);
    }

    auto& document = decoded.document;
    if (!document) throw BackupError(BackupError::Case::malformed);
    if (stored && BackupChecksum::hex(document->data) != *stored)
        throw BackupError(BackupError::Case::integrityCheckFailed);
    ValidatedBackup result = validate(std::move(*document), limits);
    result.integrityVerified = stored.has_value();
    return result;
}

bool BackupReader::isDigest(const std::string& text) {
    return isSenderKey(text);
}

std::string BackupReader::identityKey(const std::optional<std::string>& account,
                                      const std::optional<std::string>& messageID,
                                      const std::optional<std::string>& fingerprint) {
    // Each byte in lower-case hex without leading zeros, the bytes joined by dots.
    const auto hex = [](std::string& out, const std::optional<std::string>& text) {
        static const char* digits = "0123456789abcdef";
        if (!text) return;
        for (std::size_t i = 0; i < text->size(); ++i) {
            if (i > 0) out.push_back('.');
            const auto c = static_cast<unsigned char>((*text)[i]);
            if (c >= 0x10) out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    };
    const std::optional<std::string>& second = messageID ? messageID : fingerprint;
    std::string out;
    out.reserve(4 + 3 * ((account ? account->size() : 0) + (second ? second->size() : 0)));
    out += messageID ? "r/" : "f/";
    hex(out, account);
    out.push_back('/');
    hex(out, second);
    return out;
}

std::optional<std::string> BackupReader::canonicalId(const std::string& text) {
    std::string out(text);
    if (!makeCanonicalId(out)) return std::nullopt;
    return out;
}

bool BackupReader::makeCanonicalId(std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return true;
}

// MARK: Validation of the document, its references and notes

namespace {

void checkLevels(const BackupDocument::Payload& p, std::int64_t v) {
    const auto any = [](auto... sections) { return ((sections && !sections->empty()) || ...); };
    const auto refuse = [v](const char* ending) {
        fail(QStringLiteral("a format %1 backup cannot contain %2").arg(v).arg(QString::fromUtf8(ending)));
    };
    if (v == 1 && any(p.chains, p.chainItems, p.emailLabels, p.tags, p.noteTags, p.noteStatus))
        fail(QStringLiteral("a format 1 backup cannot contain lists, tags or status."));
    if (v <= 2 && any(p.followUpReminders, p.savedViews, p.noteTemplates))
        refuse("follow-up reminders, saved views or templates.");
    if (v <= 3 && any(p.threads, p.threadItems, p.threadAliases)) refuse("companies.");
    if (v <= 4 &&
        any(p.applications, p.applicationEmails, p.applicationAliases, p.applicationIgnored, p.customStages))
        refuse("job applications.");
    if (v <= 5 && any(p.emailTags)) refuse("tags on emails.");
    if (v <= 6 && any(p.emailStatus, p.emailReminders, p.emailPins))
        refuse("email status, reminders or pins.");
    if (v <= 7 && p.hasFormat8Arrays() &&
        any(p.noteVersions, p.noteAttachments, p.emailViews, p.personCards, p.companyNotes))
        refuse("note history, attachments, person cards or company summaries.");
    if (v <= 8 && (any(p.trackers) || p.hasFormat9Fields())) refuse("trackers.");
    if (v <= 9 && any(p.replySnippets)) refuse("reply snippets.");
    if (v <= 10 && p.hasFormat11Data()) refuse("checklists, fields, item history or archived items.");
}

void checkSizes(const BackupDocument::Payload& p, std::size_t references, std::size_t notes,
                const BackupLimits& limits) {
    const auto over = [&](std::size_t count) { return static_cast<std::int64_t>(count) > limits.maxRecords; };
    bool tooMany = over(references) || over(notes);
#define VANTEL_X(key, Type, level) tooMany = tooMany || (p.key && over(p.key->size()));
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    if (tooMany) throw BackupError(BackupError::Case::tooLarge);
}

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ASCII text is its own composed form; only other text goes through the normaliser.
QString composed(const QString& text, bool ascii) {
    return ascii ? text : text.normalized(QString::NormalizationForm_C);
}

bool isComposed(const std::string& text) {
    return isAscii(text) || composed(q(text), false) == q(text);
}

// What makes two references the same email, as identityKey tells it (a missing account
// counts as an empty one), in a shorter text: the kind, the account's length, the bytes.
std::string sameEmailKey(const std::optional<std::string>& account, const std::optional<std::string>& second,
                         bool byMessageID) {
    const std::size_t accountSize = account ? account->size() : 0;
    std::string key;
    key.reserve(1 + sizeof accountSize + accountSize + (second ? second->size() : 0));
    key.push_back(byMessageID ? 'r' : 'f');
    key.append(reinterpret_cast<const char*>(&accountSize), sizeof accountSize);
    if (account) key += *account;
    if (second) key += *second;
    return key;
}

// `each(record, n)` on every record held, in place, or on every record read from the store.
template <typename Record, typename Each>
void inPlace(std::vector<Record>& records, Each&& each) {
    for (std::size_t n = 0; n < records.size(); ++n) each(records[n], n);
}
template <typename Record, typename Each>
void inPlace(const StoredSection<Record>& records, Each&& each) {
    records.forEach(each);
}

// Checks the references in place, with their ids made canonical, and fills the index.
template <typename References>
void checkReferences(References& references, BackupReader::ReferenceIndex& index) {
    const auto byMessageID = [](const BackupReference& r) { return r.identityMethod == "rfc_message_id"; };
    // The Message-IDs stored composed, which an uncomposed one is never changed into.
    // Only a file with an uncomposed Message-ID needs them.
    std::unordered_set<std::string> composedKeys;
    bool anyUncomposed = false;
    inPlace(references, [&](const BackupReference& r, std::size_t) {
        anyUncomposed = anyUncomposed || (byMessageID(r) && r.messageId && !isComposed(*r.messageId));
    });
    if (anyUncomposed)
        inPlace(references, [&](const BackupReference& r, std::size_t) {
            if (byMessageID(r) && r.messageId && isComposed(*r.messageId))
                composedKeys.insert(sameEmailKey(r.accountKey, r.messageId, true));
        });

    // Accounts repeat across references; each distinct key is judged once.
    std::unordered_map<std::string, bool> accounts;
    const auto validAccount = [&accounts](const std::string& key) {
        const auto found = accounts.find(key);
        if (found != accounts.end()) return found->second;
        const auto normal = MessageIdentityService::normalizeAccount(q(key));
        const bool valid = normal && s(*normal) == key;
        accounts.emplace(key, valid);
        return valid;
    };

    std::unordered_set<std::string> keys;
    const std::size_t count = references.size();
    keys.reserve(count);
    index.references.reserve(count);
    inPlace(references, [&](BackupReference& r, std::size_t n) {
        try {
            const auto sentence = [n](const char* predicate) { fail("message reference", n, predicate); };
            if (!BackupReader::makeCanonicalId(r.id) || !index.add(r, n))
                sentence("has an invalid or repeated id.");
            if (r.accountKey && !validAccount(*r.accountKey)) sentence("has an invalid account key.");
            if (byMessageID(r)) {
                if (!r.messageId || r.fallbackFingerprint)
                    sentence("does not follow the Message-ID identity rules.");
                const QString stored = q(*r.messageId);
                const auto parsed = MessageIdentityService::parseMessageID(stored);
                if (parsed.which != MessageIdentityService::MessageIDParse::Case::valid ||
                    composed(stored, isAscii(*r.messageId)) != parsed.messageID)
                    sentence("does not follow the Message-ID identity rules.");
                std::string composedId = s(parsed.messageID);
                if (composedId != *r.messageId) {
                    const std::string key = sameEmailKey(r.accountKey, composedId, true);
                    if (!composedKeys.contains(key) && !keys.contains(key))
                        r.messageId = std::move(composedId);
                }
            } else if (r.identityMethod == "composite_fingerprint") {
                if (r.messageId || !r.accountKey || !r.fallbackFingerprint ||
                    !BackupReader::isDigest(*r.fallbackFingerprint))
                    sentence("does not follow the fingerprint identity rules.");
            } else {
                sentence("has an unknown identity method.");
            }
            if (!validTime(r.createdAt) || !validTime(r.updatedAt)) sentence("has an invalid time.");
            const bool rfc = r.messageId.has_value();
            if (!keys.insert(sameEmailKey(r.accountKey, rfc ? r.messageId : r.fallbackFingerprint, rfc))
                     .second)
                fail(QStringLiteral("two message references (including %1) identify the same email.")
                         .arg(n + 1));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

// Checks the notes in place, with their ids made canonical, and adds them to the index;
// `used` marks the references with a note.
template <typename Notes>
void checkNotes(Notes& notes, BackupReader::ReferenceIndex& index, const BackupLimits& limits,
                std::vector<bool>& used) {
    used.assign(index.references.size(), false);
    index.noteRefs.reserve(notes.size());
    inPlace(notes, [&](BackupNote& note, std::size_t n) {
        try {
            if (!BackupReader::makeCanonicalId(note.id)) fail("note", n, "has an invalid or repeated id.");
            const auto [entry, fresh] = index.noteRefs.try_emplace(note.id);
            if (!fresh) fail("note", n, "has an invalid or repeated id.");
            const bool ref = BackupReader::makeCanonicalId(note.emailReferenceId);
            const auto known = ref ? index.references.find(note.emailReferenceId) : index.references.end();
            if (known == index.references.end())
                fail("note", n, "points to a message reference that is not in the file.");
            if (used[known->second.position])
                fail(QStringLiteral("more than one note points to the same message reference (note %1).")
                         .arg(n + 1));
            used[known->second.position] = true;
            if (isBlank(note.content)) fail("note", n, "is empty.");
            if (scalarCount(note.content) > limits.maxContentScalars)
                failRecord("note", n,
                           QStringLiteral("note %1 is longer than the %2-character limit.")
                               .arg(n + 1)
                               .arg(limits.maxContentScalars));
            if (!validTime(note.createdAt) || !validTime(note.updatedAt))
                fail("note", n, "has an invalid time.");
            entry->second = note.emailReferenceId;
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

// The export time, once the document's own fields pass.
QDateTime checkHeader(const BackupDocument& document) {
    if (document.format != BackupDocument::formatName) throw BackupError(BackupError::Case::notABackup);
    const std::int64_t v = document.schemaVersion;
    if (v < 1) throw BackupError(BackupError::Case::malformed);
    if (v > BackupDocument::currentSchemaVersion) throw BackupError::unsupportedFutureVersion(v);
    const auto exportedAt = BackupDocument::parseTimestamp(q(document.exportedAt));
    if (!exportedAt) fail(QStringLiteral("the export time is not a valid date."));
    const QString appVersion = q(document.appVersion);
    bool appVersionOk = fits(RecordLimits::appVersion, document.appVersion);
    for (const char32_t scalar : appVersion.toUcs4())
        if (scalar < 0x20) appVersionOk = false;
    if (!appVersionOk) fail(QStringLiteral("the app version is not valid."));
    return *exportedAt;
}

[[noreturn]] void failUnheld(std::size_t n, std::int64_t v) {
    const QString ending = v == 1   ? QStringLiteral(".")
                           : v >= 4 ? QStringLiteral(", is in no list and in no company.")
                                    : QStringLiteral(" and is in no list.");
    fail(QStringLiteral("message reference %1 has no note").arg(n + 1) + ending);
}

}  // namespace

ValidatedBackup BackupReader::validate(const BackupDocument& document, const BackupLimits& limits) {
    return validateRecords(document, document.data.emailReferences, document.data.notes, limits, true);
}

ValidatedBackup BackupReader::validate(BackupDocument&& document, const BackupLimits& limits) {
    std::vector<BackupReference> references = std::move(document.data.emailReferences);
    std::vector<BackupNote> notes = std::move(document.data.notes);
    return validateRecords(document, std::move(references), std::move(notes), limits, true, &document.data);
}

std::vector<BackupError> BackupReader::refusals(const BackupDocument& document, const BackupLimits& limits) {
    RefusalCollector collector;
    try {
        validateRecords(document, document.data.emailReferences, document.data.notes, limits, false);
    } catch (const BackupError&) {
        if (collector.refusals().empty()) throw;
    }
    return std::move(collector.refusals());
}

ValidatedBackup BackupReader::validateRecords(const BackupDocument& document,
                                              std::vector<BackupReference> references,
                                              std::vector<BackupNote> notes, const BackupLimits& limits,
                                              bool keep, BackupDocument::Payload* owned) {
    const QDateTime exportedAt = checkHeader(document);
    const std::int64_t v = document.schemaVersion;
    const auto& p = document.data;
    if (p.reminders && !p.reminders->empty())
        fail(QStringLiteral("it contains reminders, which this version of Vantel cannot restore."));
    checkSizes(p, references.size(), notes.size(), limits);
    checkLevels(p, v);

    // The index keeps its own copies of the ids, so the vectors can be moved on.
    ValidatedBackup out;
    ReferenceIndex index;
    checkReferences(references, index);
    std::vector<bool> noted;
    checkNotes(notes, index, limits, noted);
    out.references = std::move(references);
    out.notes = std::move(notes);

    // Each section marks the references it holds once checked; a read that only checks lets
    // go of what it checked as it goes, keeping what later sections are checked against.
    // An id outside the index names no reference of the file, so it marks none.
    std::vector<bool> used(out.references.size(), false);
    const auto use = [&](const auto& records) {
        for (const auto& record : records)
            if (const auto found = index.references.find(record.emailReferenceId);
                found != index.references.end())
                used[found->second.position] = true;
    };
    const auto done = [&](auto&... sections) {
        if (!keep) ((std::decay_t<decltype(sections)>().swap(sections)), ...);
    };
    // A document the read owns lets go of each section once its checked copy is made, so the
    // two are never both held whole.
    const auto checked = [&](auto... sections) {
        if (owned) ((owned->*sections).reset(), ...);
    };
    using P = BackupDocument::Payload;
    use(out.notes);

    if (v >= 2) {
        auto organiser = validateOrganiser(p, index);
        out.chains = std::move(organiser.chains);
        out.chainItems = std::move(organiser.chainItems);
        out.emailLabels = std::move(organiser.emailLabels);
        out.tags = std::move(organiser.tags);
        out.noteTags = std::move(organiser.noteTags);
        out.noteStatus = std::move(organiser.noteStatus);
        use(out.chainItems);
        done(out.chainItems, out.emailLabels, out.noteTags, out.noteStatus);
        checked(&P::chains, &P::chainItems, &P::emailLabels, &P::tags, &P::noteTags, &P::noteStatus);
    }
    if (v >= 3) {
        auto format3 = validateFormat3(p, index, limits);
        out.followUpReminders = std::move(format3.followUpReminders);
        out.savedViews = std::move(format3.savedViews);
        out.noteTemplates = std::move(format3.noteTemplates);
        done(out.followUpReminders, out.savedViews, out.noteTemplates);
        checked(&P::followUpReminders, &P::savedViews, &P::noteTemplates);
    }
    if (v >= 4) {
        auto format4 = validateFormat4(p, index);
        out.threads = std::move(format4.threads);
        out.threadItems = std::move(format4.threadItems);
        out.threadAliases = std::move(format4.threadAliases);
        use(out.threadItems);
        done(out.threadItems, out.threadAliases);
        checked(&P::threads, &P::threadItems, &P::threadAliases);
    }
    out.trackers = validateTrackers(v >= 9 ? orEmpty(p.trackers) : std::vector<BackupTracker>{});
    Ids threadIds, trackerIds, tagIds;
    for (const auto& t : out.threads) threadIds.insert(t.id);
    for (const auto& t : out.trackers) trackerIds.insert(t.id);
    for (const auto& t : out.tags) tagIds.insert(t.id);
    if (v >= 5) {
        auto format5 = validateFormat5(p, index, threadIds, trackerIds);
        out.applications = std::move(format5.applications);
        out.applicationEmails = std::move(format5.applicationEmails);
        out.applicationAliases = std::move(format5.applicationAliases);
        out.applicationIgnored = std::move(format5.applicationIgnored);
        out.customStages = std::move(format5.customStages);
        use(out.applicationEmails);
        use(out.applicationIgnored);
        done(out.applicationEmails, out.applicationAliases, out.applicationIgnored, out.customStages);
        checked(&P::applications, &P::applicationEmails, &P::applicationAliases, &P::applicationIgnored,
                &P::customStages);
    }
    if (v >= 6) {
        out.emailTags = validateEmailTags(p, index, tagIds);
        use(out.emailTags);
        done(out.emailTags);
        checked(&P::emailTags);
    }
    if (v >= 7) {
        auto format7 = validateFormat7(p, index);
        out.emailStatus = std::move(format7.emailStatus);
        out.emailReminders = std::move(format7.emailReminders);
        out.emailPins = std::move(format7.emailPins);
        use(out.emailStatus);
        use(out.emailReminders);
        use(out.emailPins);
        done(out.emailStatus, out.emailReminders, out.emailPins);
        checked(&P::emailStatus, &P::emailReminders, &P::emailPins);
    }
    if (v >= 8) {
        auto format8 = validateFormat8(p, index, threadIds, limits);
        out.noteVersions = std::move(format8.noteVersions);
        out.noteAttachments = std::move(format8.noteAttachments);
        out.emailViews = std::move(format8.emailViews);
        out.personCards = std::move(format8.personCards);
        out.companyNotes = std::move(format8.companyNotes);
        use(out.noteVersions);
        use(out.noteAttachments);
        use(out.emailViews);
        done(out.noteVersions, out.noteAttachments, out.emailViews, out.personCards, out.companyNotes);
        checked(&P::noteVersions, &P::noteAttachments, &P::emailViews, &P::personCards, &P::companyNotes);
    }

    for (std::size_t n = 0; n < out.references.size(); ++n)
        if (!used[n]) failUnheld(n, v);

    if (v >= 11) {
        std::unordered_map<std::string, std::string> items;
        for (const auto& a : out.applications) items.emplace(a.id, a.trackerId.value_or(builtInTrackerId));
        auto format11 = validateFormat11(p, items, trackerIds);
        out.itemChecklist = std::move(format11.itemChecklist);
        out.trackerFields = std::move(format11.trackerFields);
        out.itemFieldValues = std::move(format11.itemFieldValues);
        out.itemEvents = std::move(format11.itemEvents);
    }
    if (v >= 10)
        out.replySnippets = validateTemplates(orEmpty(p.replySnippets), QStringLiteral("snippet"), limits);

    out.exportedAt = exportedAt;
    out.appVersion = document.appVersion;
    out.integrityVerified = false;
    out.isFormat2 = v >= 2;
    out.isFormat3 = v >= 3;
    out.isFormat4 = v >= 4;
    out.isFormat5 = v >= 5;
    out.isFormat6 = v >= 6;
    out.isFormat7 = v >= 7;
    out.isFormat8 = v >= 8;
    out.isFormat9 = v >= 9;
    out.isFormat10 = v >= 10;
    out.isFormat11 = v >= 11;
    out.schemaVersion = v;
    return out;
}

void BackupReader::checkStored(const BackupDocument& header, const StoredPayload& p,
                               const BackupLimits& limits) {
    checkHeader(header);
    // Every section is allowed at the current version; only their sizes are bounded.
    if (header.schemaVersion != BackupDocument::currentSchemaVersion)
        throw BackupError(BackupError::Case::malformed);
    const auto over = [&](std::size_t count) { return static_cast<std::int64_t>(count) > limits.maxRecords; };
    bool tooMany = over(p.emailReferences.size()) || over(p.notes.size());
#define VANTEL_X(key, Type, level) tooMany = tooMany || over(p.key.size());
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    if (tooMany) throw BackupError(BackupError::Case::tooLarge);

    // As validateRecords, with the sections of emails marking the references they hold as
    // they are read, and nothing else of them kept.
    ReferenceIndex index;
    checkReferences(p.emailReferences, index);
    std::vector<bool> used;
    checkNotes(p.notes, index, limits, used);
    const auto marking = [&](auto&... sections) { ((sections.index = &index, sections.used = &used), ...); };

    StoredOrganiser organiser;
    marking(organiser.chainItems);
    organiserChecks(p, index, organiser);
    StoredFormat3 format3;
    format3Checks(p, index, limits, format3);
    StoredFormat4 format4;
    marking(format4.threadItems);
    format4Checks(p, index, format4);
    const auto trackers = trackerChecks(p.trackers);
    Ids threadIds, trackerIds, tagIds;
    for (const auto& t : format4.threads) threadIds.insert(t.id);
    for (const auto& t : trackers) trackerIds.insert(t.id);
    for (const auto& t : organiser.tags) tagIds.insert(t.id);
    StoredFormat5 format5;
    marking(format5.applicationEmails, format5.applicationIgnored);
    format5Checks(p, index, threadIds, trackerIds, format5);
    Marked<BackupEmailTag> emailTags;
    marking(emailTags);
    emailTagChecks(p, index, tagIds, emailTags);
    StoredFormat7 format7;
    marking(format7.emailStatus, format7.emailReminders, format7.emailPins);
    format7Checks(p, index, format7);
    StoredFormat8 format8;
    marking(format8.noteVersions, format8.noteAttachments, format8.emailViews);
    format8Checks(p, index, threadIds, limits, format8);

    for (std::size_t n = 0; n < used.size(); ++n)
        if (!used[n]) failUnheld(n, header.schemaVersion);

    std::unordered_map<std::string, std::string> items;
    for (const auto& a : format5.applications) items.emplace(a.id, a.trackerId.value_or(builtInTrackerId));
    StoredFormat11 format11;
    format11Checks(p, items, trackerIds, format11);
    templateChecks(p.replySnippets, QStringLiteral("snippet"), limits);
}

}  // namespace vantel
