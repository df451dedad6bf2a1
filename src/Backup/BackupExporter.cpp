#include "Backup/BackupExporter.h"

#include "Backup/BackupCrypto.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupLeftOutRecords.h"
#include "Backup/BackupReader.h"
#include "Backup/BackupStoredPayload.h"
#include "Backup/BackupStoredValues.h"
#include "Backup/SafeFileWriter.h"
#include "Backup/SecureBytes.h"
#include "Support/Allocator.h"
#include "Support/DatabaseFiles.h"
#include "Support/Text.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <unordered_set>

namespace vantel {

namespace {

// The email (its reference id) a refused record belongs to, and whether it is the email's
// reference, which everything else of the email points to; or, for a record of no one
// email, its place in its section.
struct Refused {
    std::string reference;
    bool wholeEmail = false;
    std::string kind;
    std::string record;                // the record's own id (a tag's, for an email tag), when it has one
    std::optional<std::size_t> index;  // set for a record of no one email
};

template <typename T>
const T* recordAt(const std::optional<std::vector<T>>& section, std::size_t index) {
    return section && index < section->size() ? &(*section)[index] : nullptr;
}

std::optional<Refused> refusedEmail(const BackupError& error, const BackupDocument::Payload& data) {
    if (error.kind() != BackupError::Case::invalid || !error.record()) return std::nullopt;
    const std::string& kind = error.record()->kind;
    const std::size_t n = error.record()->index;
    const std::string* reference = nullptr;
    std::string record;
    const auto take = [&](const auto* found) {
        if (!found) return;
        reference = &found->emailReferenceId;
        if constexpr (requires { found->id; })
            record = BackupReader::canonicalId(found->id).value_or(found->id);
        if constexpr (requires { found->tagId; })
            record = BackupReader::canonicalId(found->tagId).value_or(found->tagId);
    };
    if (kind == "message reference" && n < data.emailReferences.size())
        reference = &data.emailReferences[n].id;
    if (kind == "note" && n < data.notes.size()) take(&data.notes[n]);
    if (kind == "label") take(recordAt(data.emailLabels, n));
    if (kind == "note version") take(recordAt(data.noteVersions, n));
    if (kind == "attachment") take(recordAt(data.noteAttachments, n));
    if (kind == "email tag") take(recordAt(data.emailTags, n));
    if (kind == "email status") take(recordAt(data.emailStatus, n));
    if (kind == "email reminder") take(recordAt(data.emailReminders, n));
    if (kind == "pinned email") take(recordAt(data.emailPins, n));
    if (kind == "viewed email") take(recordAt(data.emailViews, n));
    if (!reference) return std::nullopt;
    const auto canonical = BackupReader::canonicalId(*reference);
    if (!canonical) return std::nullopt;
    return Refused{*canonical, kind == "message reference", kind, record, std::nullopt};
}

// A refused record the backup is written again without.
struct LeaveOut {
    Refused refused;
    std::optional<QString> explained;  // the sentence that names the record and its rule
};

// Whether the id reads as the canonical one. Called for every record of a section per record
// left out, so a text that can't match (most) is told without making its canonical form: that
// form differs from the text only in letter case.
bool sameId(const std::string& id, const std::string& canonical) {
    if (id.size() != canonical.size()) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i] >= 'a' && id[i] <= 'z' ? static_cast<char>(id[i] - 'a' + 'A') : id[i];
        if (c != canonical[i]) return false;
    }
    return BackupReader::canonicalId(id) == canonical;
}

// Removes an email from the snapshot: its reference and every record that points to it,
// or, for one refused record of it, that record (with what hangs from a note); or the
// refused record of no one email, with what hangs from it.
void leaveOutEmail(BackupSnapshot& s, const Refused& refused) {
    std::unordered_set<std::string> notes;
    const auto dropNotes = [&](std::vector<BackupNote>& section, auto chosen) {
        std::erase_if(section, [&](const BackupNote& note) {
            if (!chosen(note)) return false;
            if (auto id = BackupReader::canonicalId(note.id)) notes.insert(*id);
            return true;
        });
    };
    if (refused.wholeEmail) {
        std::erase_if(s.references,
                      [&](const BackupReference& r) { return sameId(r.id, refused.reference); });
        const auto ofEmail = [&](const auto& r) { return sameId(r.emailReferenceId, refused.reference); };
        dropNotes(s.notes, ofEmail);
        const auto drop = [&](auto& section) {
            using Record = typename std::decay_t<decltype(section)>::value_type;
            if constexpr (requires(const Record& r) { sameId(r.emailReferenceId, refused.reference); })
                std::erase_if(section, ofEmail);
        };
#define VANTEL_X(key, Type, level) drop(s.key);
        VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    } else {
        // The email's record of that kind (and with that id, for kinds an email has several of).
        const auto chosen = [&](const auto& r) {
            if (!sameId(r.emailReferenceId, refused.reference)) return false;
            if constexpr (requires { r.id; }) return sameId(r.id, refused.record);
            if constexpr (requires { r.tagId; }) return sameId(r.tagId, refused.record);
            return true;
        };
        const auto drop = [&](auto& section) { std::erase_if(section, chosen); };
        if (refused.kind == "note") dropNotes(s.notes, chosen);
        if (refused.kind == "label") drop(s.emailLabels);
        if (refused.kind == "note version") drop(s.noteVersions);
        if (refused.kind == "attachment") drop(s.noteAttachments);
        if (refused.kind == "email tag") drop(s.emailTags);
        if (refused.kind == "email status") drop(s.emailStatus);
        if (refused.kind == "email reminder") drop(s.emailReminders);
        if (refused.kind == "pinned email") drop(s.emailPins);
        if (refused.kind == "viewed email") drop(s.emailViews);
        // An email that nothing else holds (the records a backup's reader counts) goes too,
        // as no backup holds a bare email.
        const auto holds = [&](const auto& section) {
            return std::any_of(section.begin(), section.end(),
                               [&](const auto& r) { return sameId(r.emailReferenceId, refused.reference); });
        };
        const bool held = holds(s.notes) || holds(s.chainItems) || holds(s.threadItems) ||
                          holds(s.applicationEmails) || holds(s.applicationIgnored) || holds(s.emailTags) ||
                          holds(s.emailStatus) || holds(s.emailReminders) || holds(s.emailPins) ||
                          holds(s.noteVersions) || holds(s.noteAttachments) || holds(s.emailViews);
        if (!held) {
            std::erase_if(s.references,
                          [&](const BackupReference& r) { return sameId(r.id, refused.reference); });
            std::erase_if(s.emailLabels,
                          [&](const auto& r) { return sameId(r.emailReferenceId, refused.reference); });
        }
    }
    if (notes.empty()) return;
    const auto ofNote = [&](const auto& r) {
        const auto id = BackupReader::canonicalId(r.noteId);
        return id && notes.contains(*id);
    };
    std::erase_if(s.noteTags, ofNote);
    std::erase_if(s.noteStatus, ofNote);
    std::erase_if(s.followUpReminders, ofNote);
}

// The email's subject as the user knows it, quoted; a plain phrase without one.
QString subjectOf(const BackupSnapshot& s, const std::string& reference) {
    for (const BackupEmailLabel& label : s.emailLabels)
        if (sameId(label.emailReferenceId, reference)) {
            const QString title = Text::collapseWhitespace(QString::fromStdString(label.title));
            if (!title.isEmpty())
                return QStringLiteral("\u201C") + Text::truncatedCharacters(title, 60) +
                       QStringLiteral("\u201D");
        }
    return QStringLiteral("an email without a subject");
}

// What was left out, in a sentence of its own, for a record of one email.
QString leftOutSentence(const LeaveOut& left, const BackupSnapshot& s) {
    if (left.explained) return QStringLiteral("Left out of this backup: ") + *left.explained;
    return QStringLiteral("A record of the email %1 was left out of this backup: a backup can't hold it.")
        .arg(subjectOf(s, left.refused.reference));
}

// The left-out report: emails whose stored identity no backup holds by their subjects (a
// few named one by one, more counted with the first three), then a sentence per record.
struct LeftOutReport {
    QStringList wholeEmails;  // subjects
    QStringList sentences;

    QString text() const {
        QStringList all;
        constexpr qsizetype named = 3;
        if (wholeEmails.size() <= named)
            for (const QString& subject : wholeEmails)
                all << QStringLiteral(
                           "The email %1 and its note were left out of this backup: a backup can't hold the "
                           "email's stored identity.")
                           .arg(subject);
        else
            all << QStringLiteral(
                       "%1 emails and their notes were left out of this backup: a backup can't hold their "
                       "stored identities. Among them: %2, %3 and %4.")
                       .arg(wholeEmails.size())
                       .arg(wholeEmails[0], wholeEmails[1], wholeEmails[2]);
        all << sentences;
        if (all.isEmpty()) return {};
        return all.join(QLatin1Char(' ')) + QStringLiteral(" Everything else was backed up.");
    }
};

QString counted(std::size_t count, const QString& one, const QString& many) {
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(count) + many;
}

// Leaves out a refused record of no one email and says what went: the record by the name
// the user knows it by, and the items and emails that hung only from it.
std::optional<QString> leaveOutRecord(BackupSnapshot& s, const LeaveOut& left) {
    const std::string& kind = left.refused.kind;
    QString name = BackupLeftOutRecords::name(s, kind, *left.refused.index);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    const std::size_t items = s.applications.size(), emails = s.references.size();
    const auto taken = BackupLeftOutRecords::leaveOut(s, kind, *left.refused.index);
    if (taken == BackupLeftOutRecords::Left::nothing) return std::nullopt;
    QString sentence = QStringLiteral("Left out of this backup: ");
    if (taken == BackupLeftOutRecords::Left::value && left.explained) return sentence + *left.explained;
    if (!left.explained)
        sentence += name + QStringLiteral(", which a backup can't hold.");
    else if (kind == "application")
        sentence += name + QStringLiteral(". ") + *left.explained;  // the reason may name a part of it
    else
        sentence += *left.explained;
    const std::size_t itemsWith = items - s.applications.size() - (kind == "application" ? 1 : 0);
    const std::size_t emailsWith = emails - s.references.size();
    QStringList with;
    if (itemsWith > 0) with << counted(itemsWith, QStringLiteral("item"), QStringLiteral("items"));
    if (emailsWith > 0)
        with << counted(emailsWith, QStringLiteral("email filed only there"),
                        QStringLiteral("emails filed only there"));
    if (!with.isEmpty())
        sentence += QStringLiteral(" With it: ") + with.join(QStringLiteral(" and ")) + QLatin1Char('.');
    return sentence;
}

BackupDocument documentOf(BackupSnapshot&& snapshot, const QDateTime& now, const QString& appVersion) {
    BackupDocument document = BackupDocument::make(std::move(snapshot), now, appVersion);
    BackupStoredValues::prepare(document.data, now.toMSecsSinceEpoch());
    return document;
}

// A refusal no record can be left out for: the backup is not written, and says why.
BackupError cannotHoldExplained(const BackupError& error, const std::optional<QString>& explained) {
    return BackupError::storedValueRefused(
        explained.value_or(QStringLiteral("Vantel could not back up one stored record: ") + error.text()));
}

BackupError cannotHold(const BackupError& error, const BackupDocument::Payload& data) {
    return cannotHoldExplained(error, BackupStoredValues::explain(error, data));
}

// A refused record of no one email, found again by its value: leaving others out moves it.
using Locate = std::function<std::optional<std::size_t>(const BackupSnapshot&)>;

template <typename Record>
Locate locateAt(const BackupSnapshot& s, std::vector<Record> BackupSnapshot::* key, std::size_t n) {
    if (n >= (s.*key).size()) return {};
    return [record = (s.*key)[n], key](const BackupSnapshot& now) -> std::optional<std::size_t> {
        const auto& section = now.*key;
        const auto found = std::find(section.begin(), section.end(), record);
        if (found == section.end()) return std::nullopt;
        return static_cast<std::size_t>(found - section.begin());
    };
}

// The records BackupLeftOutRecords leaves out, by the reader's kind of each.
Locate locator(const BackupSnapshot& s, const std::string& kind, std::size_t n) {
    if (kind == "chain") return locateAt(s, &BackupSnapshot::chains, n);
    if (kind == "tag") return locateAt(s, &BackupSnapshot::tags, n);
    if (kind == "thread") return locateAt(s, &BackupSnapshot::threads, n);
    if (kind == "tracker") return locateAt(s, &BackupSnapshot::trackers, n);
    if (kind == "stage") return locateAt(s, &BackupSnapshot::customStages, n);
    if (kind == "field") return locateAt(s, &BackupSnapshot::trackerFields, n);
    if (kind == "application") return locateAt(s, &BackupSnapshot::applications, n);
    if (kind == "saved view") return locateAt(s, &BackupSnapshot::savedViews, n);
    if (kind == "template") return locateAt(s, &BackupSnapshot::noteTemplates, n);
    if (kind == "snippet") return locateAt(s, &BackupSnapshot::replySnippets, n);
    if (kind == "chain item") return locateAt(s, &BackupSnapshot::chainItems, n);
    if (kind == "note tag") return locateAt(s, &BackupSnapshot::noteTags, n);
    if (kind == "status") return locateAt(s, &BackupSnapshot::noteStatus, n);
    if (kind == "follow-up reminder") return locateAt(s, &BackupSnapshot::followUpReminders, n);
    if (kind == "thread email") return locateAt(s, &BackupSnapshot::threadItems, n);
    if (kind == "thread alias") return locateAt(s, &BackupSnapshot::threadAliases, n);
    if (kind == "application email") return locateAt(s, &BackupSnapshot::applicationEmails, n);
    if (kind == "application alias") return locateAt(s, &BackupSnapshot::applicationAliases, n);
    if (kind == "ignored email") return locateAt(s, &BackupSnapshot::applicationIgnored, n);
    if (kind == "checklist entry") return locateAt(s, &BackupSnapshot::itemChecklist, n);
    if (kind == "field value") return locateAt(s, &BackupSnapshot::itemFieldValues, n);
    if (kind == "history entry") return locateAt(s, &BackupSnapshot::itemEvents, n);
    if (kind == "person card") return locateAt(s, &BackupSnapshot::personCards, n);
    if (kind == "company summary") return locateAt(s, &BackupSnapshot::companyNotes, n);
    return {};
}

std::size_t recordCount(const BackupSnapshot& s) {
    std::size_t count = s.references.size() + s.notes.size();
#define VANTEL_X(key, Type, level) count += s.key.size();
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return count;
}

bool holdsEmail(const BackupSnapshot& s, const std::string& reference) {
    return std::any_of(s.references.begin(), s.references.end(),
                       [&](const BackupReference& r) { return sameId(r.id, reference); });
}

// Leaves out of the snapshot every record the reader refuses, and names them in `leftOut`:
// all the refused records of a section at once, so a round of reading and leaving out is
// needed per section with refusals, never per record; every round leaves something out.
// Returns the document of what is left, which the reader accepts.
BackupDocument leaveOutRefused(BackupSnapshot& snapshot, const QDateTime& now, const QString& appVersion,
                               const BackupLimits& limits, LeftOutReport& leftOut) {
    struct Pending {
        LeaveOut left;
        QString sentence;  // an email's (its subject, when it goes whole), worded before its records go
        Locate locate;     // a record's of no one email
    };
    for (;;) {
        // The records move into the document and back: a store's records are held once.
        BackupDocument document = documentOf(std::move(snapshot), now, appVersion);
        std::vector<BackupError> refusals;
        try {
            refusals = BackupReader::refusals(document, limits);
        } catch (const BackupError& error) {
            if (error.kind() == BackupError::Case::invalid) throw cannotHold(error, document.data);
            throw;
        }
        if (refusals.empty()) return document;

        // Only the first section's: a record of a later one may be refused only for pointing
        // to one of these, and is judged again once they are out.
        const std::string kind = refusals.front().record()->kind;
        std::erase_if(refusals, [&](const BackupError& error) { return error.record()->kind != kind; });
        struct Judged {
            std::optional<Refused> email;
            std::optional<QString> explained;
        };
        std::vector<Judged> judged;
        judged.reserve(refusals.size());
        for (const BackupError& error : refusals) {
            judged.push_back(
                {refusedEmail(error, document.data), BackupStoredValues::explain(error, document.data)});
            if (!judged.back().email && !BackupLeftOutRecords::handles(kind))
                throw cannotHold(error, document.data);
        }
        const BackupError first = refusals.front();
        const std::optional<QString> firstExplained = judged.front().explained;
        snapshot = BackupDocument::takeRecords(std::move(document));

        std::vector<Pending> pending;
        pending.reserve(refusals.size());
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            const auto& record = *refusals[i].record();
            if (judged[i].email) {
                LeaveOut left{std::move(*judged[i].email), judged[i].explained};
                QString sentence = left.refused.wholeEmail ? subjectOf(snapshot, left.refused.reference)
                                                           : leftOutSentence(left, snapshot);
                pending.push_back({std::move(left), std::move(sentence), {}});
                continue;
            }
            Locate locate = locator(snapshot, record.kind, record.index);
            if (!locate) throw cannotHoldExplained(first, firstExplained);
            pending.push_back(
                {LeaveOut{Refused{{}, false, record.kind, {}, record.index}, judged[i].explained},
                 {},
                 std::move(locate)});
        }

        bool changed = false;
        for (Pending& p : pending) {
            const std::size_t before = recordCount(snapshot);
            std::optional<QString> sentence;
            if (p.locate) {
                // Gone already with a record it hung from, which names it.
                const auto at = p.locate(snapshot);
                if (!at) continue;
                p.left.refused.index = *at;
                sentence = leaveOutRecord(snapshot, p.left);
            } else if (holdsEmail(snapshot, p.left.refused.reference)) {
                leaveOutEmail(snapshot, p.left.refused);
                if (recordCount(snapshot) != before) sentence = p.sentence;
            }
            if (!sentence) continue;
            changed = true;
            if (!p.locate && p.left.refused.wholeEmail)
                leftOut.wholeEmails << *sentence;
            else if (!leftOut.sentences.contains(*sentence))
                leftOut.sentences << *sentence;
        }
        if (!changed) throw cannotHoldExplained(first, firstExplained);
    }
}

// SHA-256 of bytes handed over in pieces.
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw BackupError(BackupError::Case::verificationFailed);
    }
    void add(const char* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    QByteArray finish() {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
        digest.resize(static_cast<qsizetype>(size));
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// The caller's extra verification takes the file whole; only tests ask for one.
void verifyWhole(int fd, const BackupExporter::Verify& verify) {
    if (!verify) return;
    const auto back = SafeFileWriter::readWhole(fd);
    if (!back) throw BackupError(BackupError::Case::verificationFailed);
    verify(*back);
}

// Writes the document the reader accepted, once, as it is encoded (and sealed, chunk by
// chunk), and reads it back the same way: the bytes on disk must be the bytes encoded,
// and a sealed file must open with the passphrase to them. Neither the document's text
// nor the sealed file is ever held whole.
using Encoding = std::function<void(const BackupDocument::Sink&)>;

void writeDocument(std::int64_t schemaVersion, const Encoding& encodeDocument, const QString& destination,
                   const BackupLimits& limits, const std::optional<BackupExporter::Encryption>& encryption,
                   const BackupExporter::Verify& verify) {
    if (encryption && !encryption->passphrase) throw BackupError(BackupError::Case::encryptionFailed);
    Digest encoded;
    std::int64_t length = 0;
    // Encodes into `write`; past the limit no reader would open it, and the whole length is told.
    const auto encode = [&](const SafeFileWriter::Output& write) {
        try {
            encodeDocument([&](const char* data, std::size_t size) {
                length += static_cast<std::int64_t>(size);
                if (length > limits.maxFileBytes) return;
                encoded.add(data, size);
                write(data, size);
            });
        } catch (const BackupError&) {
            throw;
        } catch (const BackupCancelled&) {
            throw;
        } catch (const std::exception& error) {
            throw BackupError::from(error);
        }
        if (length > limits.maxFileBytes)
            throw BackupError::storedValueRefused(BackupError::tooLargeSentence(length, limits.maxFileBytes));
    };
    QByteArray expected;
    const auto same = [&](Digest& back, std::int64_t backLength) {
        if (expected.isEmpty()) expected = encoded.finish();
        if (backLength != length || back.finish() != expected)
            throw BackupError(BackupError::Case::verificationFailed);
    };

    if (!encryption) {
        SafeFileWriter::replaceStreamed(destination, encode, [&](int fd) {
            Digest back;
            std::int64_t backLength = 0;
            if (!SafeFileWriter::readPieces(fd, [&](const char* data, std::size_t size) {
                    back.add(data, size);
                    backLength += static_cast<std::int64_t>(size);
                }))
                throw BackupError(BackupError::Case::verificationFailed);
            same(back, backLength);
            verifyWhole(fd, verify);
        });
        return;
    }

    const BackupExporter::Encryption& e = *encryption;
    SafeFileWriter::replaceStreamed(
        destination,
        [&](const SafeFileWriter::Output& write) {
            // The header's version is the document's: a reader refuses a file where they differ.
            BackupEnvelope::Sealer sealer(*e.passphrase, schemaVersion, e.parameters, e.minimumIterations,
                                          write, BackupEnvelope::systemRandomBytes, e.cancel);
            encode([&](const char* data, std::size_t size) { sealer.write(data, size); });
            sealer.finish();
        },
        [&](int fd) {
            Digest back;
            std::int64_t backLength = 0;
            try {
                BackupEnvelope::openStream(
                    [fd](char* into, std::size_t most) -> std::size_t {
                        for (;;) {
                            const ssize_t n = ::read(fd, into, most);
                            if (n >= 0) return static_cast<std::size_t>(n);
                            if (errno != EINTR) throw BackupError(BackupError::Case::verificationFailed);
                        }
                    },
                    *e.passphrase, limits, e.minimumIterations,
                    [&](const char* data, std::size_t size) {
                        back.add(data, size);
                        backLength += static_cast<std::int64_t>(size);
                    },
                    e.cancel);
            } catch (const BackupCancelled&) {
                throw;
            } catch (...) {
                throw BackupError(BackupError::Case::verificationFailed);
            }
            same(back, backLength);
            verifyWhole(fd, verify);
        });
}

// Sections whose sort keys prepare() may number afresh across the section: read whole.
bool renumbered(const void* member) {
    const BackupSnapshot& s = BackupStoreReading::probe();
    return member == &s.chainItems || member == &s.savedViews || member == &s.noteTemplates ||
           member == &s.replySnippets || member == &s.trackers || member == &s.customStages ||
           member == &s.trackerFields || member == &s.itemChecklist;
}

// A batch's records mended as documentOf mends the whole snapshot's.
void prepare(BackupSnapshot& batch, std::int64_t nowMs) {
    BackupDocument document = BackupDocument::make(std::move(batch), QDateTime(), QString());
    BackupStoredValues::prepare(document.data, nowMs);
    batch = BackupDocument::takeRecords(std::move(document));
}

// The payload left in the store, read again in batches of `most` records on each pass.
StoredPayload storedPayload(BackupStoreReading& reading, std::int64_t nowMs, std::size_t most) {
    StoredPayload payload;
    const auto section = [&]<typename Record>(StoredSection<Record>& stored,
                                              std::vector<Record> BackupSnapshot::* member) {
        const std::size_t batch = renumbered(&(BackupStoreReading::probe().*member))
                                      ? std::numeric_limits<std::size_t>::max()
                                      : most;
        // The transaction's rows don't change: each section is counted once.
        stored.count = [&reading, member, known = std::make_shared<std::optional<std::size_t>>()] {
            if (!*known) *known = reading.count(member);
            return **known;
        };
        stored.batches = [&reading, member, batch, nowMs](const auto& each) {
            reading.read(member, batch, [&](BackupSnapshot& records) {
                prepare(records, nowMs);
                each(records.*member);
            });
        };
    };
    section(payload.emailReferences, &BackupSnapshot::references);
    section(payload.notes, &BackupSnapshot::notes);
#define VANTEL_X(key, Type, level) section(payload.key, &BackupSnapshot::key);
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return payload;
}

}  // namespace

bool BackupExporter::isLiveDatabase(const QString& path, const QString& databasePath) {
    return DatabaseFiles::belongsTo(path, databasePath);
}

QString BackupExporter::dayStamp(const QDateTime& date, const QTimeZone& zone) {
    const QDate day = date.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

BackupExporter::Result BackupExporter::exportBackup(const QString& databasePath, const QString& destination,
                                                    const QString& appVersion, const QDateTime& now,
                                                    const BackupLimits& limits,
                                                    const std::optional<Encryption>& encryption,
                                                    const Verify& verify) {
    if (isLiveDatabase(destination, databasePath))
        throw BackupError(BackupError::Case::destinationIsTheDatabase);
    const HeapTrim::WhenDone trim;
    return exportStore(databasePath, destination, appVersion, now, limits, encryption, nullptr, batchRecords,
                       verify);
}

BackupExporter::Result BackupExporter::exportStore(const QString& databasePath, const QString& destination,
                                                   const QString& appVersion, const QDateTime& now,
                                                   const BackupLimits& limits,
                                                   const std::optional<Encryption>& encryption,
                                                   const std::atomic<bool>* cancel, std::size_t batch,
                                                   const Verify& verify) {
    BackupStoreReading reading(databasePath, cancel);
    const BackupDocument header = BackupDocument::make(BackupSnapshot{}, now, appVersion);
    const StoredPayload payload = storedPayload(reading, now.toMSecsSinceEpoch(), batch);
    bool passes = true;
    try {
        BackupReader::checkStored(header, payload, limits);
    } catch (const BackupCancelled&) {
        throw;
    } catch (...) {
        if (cancel && cancel->load()) throw BackupCancelled();
        passes = false;
    }
    // A record the reader refuses: the rows of the same transaction are read whole, and
    // what can't be held is left out and named as exportSnapshot does.
    if (!passes)
        return exportSnapshot(reading.whole(), destination, appVersion, now, limits, encryption, verify);

    Result result{destination, static_cast<std::int64_t>(payload.notes.size()), now, {}};
    result.batched = true;
    writeDocument(
        header.schemaVersion, [&](const BackupDocument::Sink& sink) { header.encode(payload, sink); },
        destination, limits, encryption, verify);
    return result;
}

BackupExporter::Result BackupExporter::exportSnapshot(BackupSnapshot snapshot, const QString& destination,
                                                      const QString& appVersion, const QDateTime& now,
                                                      const BackupLimits& limits,
                                                      const std::optional<Encryption>& encryption,
                                                      const Verify& verify) {
    LeftOutReport leftOut;
    const BackupDocument document = leaveOutRefused(snapshot, now, appVersion, limits, leftOut);
    const Result result{destination, static_cast<std::int64_t>(document.data.notes.size()), now,
                        leftOut.text()};
    writeDocument(
        document.schemaVersion, [&](const BackupDocument::Sink& sink) { document.encode(sink); }, destination,
        limits, encryption, verify);
    return result;
}

}  // namespace vantel
