/*
 * Builds a backup document from a snapshot of records, takes the records back out, and writes the
 * document as sorted, indented JSON. make and takeRecords move sections between snapshot and
 * payload. Both encodings, whole and in pieces, run the same chain: writeDocument works out the
 * checksum, then writes the outer object, and writePayload, writeArray and writeRecord fill in the
 * data beneath it. They share one Writer, which holds the buffer, the depth and the comma state,
 * so calls must come in text order. The payload may be held in memory or read from a store, and
 * the templates treat both alike.
 */
#include "Backup/BackupDocument.h"

#include "Backup/BackupChecksum.h"
#include "Backup/BackupStoredPayload.h"

#include <openssl/crypto.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace vantel {

// Goes by presence, not content: a section that holds an empty array counts too. The six tested
// here are the level 2 sections.
bool BackupDocument::Payload::isExtended() const {
    return chains || chainItems || emailLabels || tags || noteTags || noteStatus;
}

bool BackupDocument::Payload::hasFormat8Arrays() const {
    return noteVersions || noteAttachments || emailViews || personCards || companyNotes;
}

// Looks inside the records, because these fields sit in level 5 sections and formatLevel sees
// section keys alone. A payload whose newest section is applications has level 5 even if one of
// its records carries a trackerId; this is what tells the two apart.
bool BackupDocument::Payload::hasFormat9Fields() const {
    if (applications)
        for (const auto& a : *applications)
            if (a.trackerId) return true;
    if (customStages)
        for (const auto& s : *customStages)
            if (s.trackerId || s.ends) return true;
    return false;
}

// Like hasFormat9Fields, but a present section is enough for the four level 11 arrays, while
// archivedAt has to be looked for in each application.
bool BackupDocument::Payload::hasFormat11Data() const {
    if (itemChecklist || trackerFields || itemFieldValues || itemEvents) return true;
    if (applications)
        for (const auto& a : *applications)
            if (a.archivedAt) return true;
    return false;
}

int BackupDocument::Payload::formatLevel() const {
    int level = 1;
// Expands to one test per optional section, and max makes their order irrelevant: with chains (2)
// and emailTags (6) present the result is 6. reminders is not in the list and so has no effect on
// the level.
#define VANTEL_X(key, Type, keyLevel) \
    if (key) level = std::max(level, keyLevel);
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return level;
}

// Copies the snapshot and hands the copy to the overload below, so that both build the document in
// one place.
BackupDocument BackupDocument::make(const BackupSnapshot& snapshot, const QDateTime& exportedAt,
                                    const QString& appVersion) {
    return make(BackupSnapshot(snapshot), exportedAt, appVersion);
}

BackupDocument BackupDocument::make(BackupSnapshot&& snapshot, const QDateTime& exportedAt,
                                    const QString& appVersion) {
    BackupDocument document;
    document.format = formatName;
    document.schemaVersion = currentSchemaVersion;
    // The conversion to UTC must come before formatting, since the quoted Z is written literally
    // whatever the zone. Fractions of a second are dropped.
    document.exportedAt =
        exportedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toStdString();
    document.appVersion = appVersion.toStdString();
    document.data.emailReferences = std::move(snapshot.references);
    document.data.notes = std::move(snapshot.notes);
    // Present but empty, so the key is written as an empty array, the same text writePayload gives
    // for a stored payload.
    document.data.reminders.emplace();
// Assigning a vector makes the optional present even when the vector is empty, so a document made
// here has each optional section and a formatLevel of 11.
#define VANTEL_X(key, Type, level) document.data.key = std::move(snapshot.key);
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return document;
}

// An absent section and an empty one both come out as an empty vector, so the difference the
// checksum depends on is lost here. reminders has no counterpart in the snapshot and is dropped.
BackupSnapshot BackupDocument::takeRecords(BackupDocument&& document) {
    BackupSnapshot snapshot;
    snapshot.references = std::move(document.data.emailReferences);
    snapshot.notes = std::move(document.data.notes);
#define VANTEL_X(key, Type, level) \
    if (document.data.key) snapshot.key = std::move(*document.data.key);
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    document.data = {};
    return snapshot;
}

namespace {

// A pretty-printing JSON writer into one growing buffer, or, with a sink, into a buffer
// handed on whenever it holds `piece` bytes. Callers give object keys in sorted order;
// strings must be UTF-8 and are written with "/" and non-ASCII as is.
class Writer {
public:
    // Without a sink, text is appended after what the buffer already holds. With one, the buffer's
    // present size is just room to write in, and used_ starts at 0.
    explicit Writer(QByteArray& out, const BackupDocument::Sink* sink = nullptr, std::size_t piece = 0)
        : out_(out), used_(sink ? 0 : out.size()), sink_(sink), piece_(static_cast<qsizetype>(piece)) {
        if (sink_) base_ = out_.data();
    }
    // Cuts the buffer to what was written, or hands the rest on; nothing is written after.
    void finish() {
        if (sink_)
            flush();
        else
            out_.resize(used_);
    }

    // The whole text is checked before its first byte is written. Bytes that need no escape are
    // then copied in runs: for a"b the loop puts a, then the escaped quote, and the last put after
    // the loop writes b.
    void string(std::string_view text) {
        checkUtf8(text);
        put('"');
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            put(text.data() + run, static_cast<qsizetype>(i - run));
            run = i + 1;
            switch (c) {
                case '"':
                    put("\\\"");
                    break;
                case '\\':
                    put("\\\\");
                    break;
                case '\n':
                    put("\\n");
                    break;
                case '\r':
                    put("\\r");
                    break;
                case '\t':
                    put("\\t");
                    break;
                case '\b':
                    put("\\b");
                    break;
                case '\f':
                    put("\\f");
                    break;
                default: {
                    static const char* digits = "0123456789abcdef";
                    const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0x0F]};
                    put(escape, 6);
                }
            }
        }
        put(text.data() + run, static_cast<qsizetype>(text.size() - run));
        put('"');
    }
    void integer(std::int64_t value) {
        // The longest int64, the minimum with its sign, takes 20 characters, so to_chars cannot
        // run out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(digits, static_cast<qsizetype>(end - digits));
    }
    void raw(const char* text) { put(text); }

    // One flag serves all depths. It is set on entering a container, and close clears it, because
    // the container around the one just closed then has at least that one element.
    void open(char bracket) {
        put(bracket);
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        // An empty container gets no line break and so prints as {} or [].
        if (!first_) newline();
        put(bracket);
        first_ = false;
    }
    // Keys are the records' own names: plain ASCII, nothing to escape.
    void key(const char* name) {
        item();
        put('"');
        put(name);
        put("\": ");
    }
    // Must come before each array element; key calls it for object members. The comma is written
    // ahead of an element rather than after it, so none trails the last one.
    void item() {
        if (!first_) put(',');
        newline();
        first_ = false;
    }

private:
    // Appends in place; the buffer grows by doubling and is cut to size by finish.
    void put(const char* data, qsizetype size) {
        // Also keeps memcpy away from base_ while it is still null, as it is without a sink until
        // the first growth.
        if (size == 0) return;
        // Flushes before a put that would pass the piece size: with a piece of 10 and 8 bytes
        // held, a put of 5 hands on the 8 and then buffers the 5. A single put larger than the
        // piece is not split but grows the buffer, so a piece can exceed the size asked for.
        if (sink_ && used_ > 0 && used_ + size > piece_) flush();
        if (size > out_.size() - used_) {
            out_.resize(std::max<qsizetype>({used_ + size, out_.size() * 2, qsizetype{1} << 16}));
            // resize may move the storage, so the cached pointer has to be taken again before the
            // copy.
            base_ = out_.data();
        }
        std::memcpy(base_ + used_, data, static_cast<std::size_t>(size));
        used_ += size;
    }
    void put(const char* text) { put(text, static_cast<qsizetype>(std::strlen(text))); }
    void put(char c) { put(&c, 1); }
    void flush() {
        if (used_ > 0) (*sink_)(out_.constData(), static_cast<std::size_t>(used_));
        used_ = 0;
    }

    void newline() {
        static constexpr char spaces[] = "\n                                ";
        // The number of spaces in the literal: its size less the newline and the terminating zero.
        // Deeper indents are made up by the loop below.
        constexpr qsizetype room = sizeof spaces - 2;
        qsizetype indent = depth_ * 2;
        put(spaces, 1 + std::min(indent, room));
        for (indent -= std::min(indent, room); indent > 0; indent -= std::min(indent, room))
            put(spaces + 1, std::min(indent, room));
    }
    // Decodes each sequence to its scalar value, because the form of the bytes alone does not rule
    // out overlong or surrogate encodings.
    static void checkUtf8(std::string_view text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                ++p;
                continue;
            }
            int extra = 0;
            std::uint32_t scalar = 0;
            if ((c & 0xE0) == 0xC0) {
                extra = 1;
                scalar = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2;
                scalar = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3;
                scalar = c & 0x07;
            } else
                throw std::runtime_error("text is not UTF-8");
            // The lead byte and its extra bytes must all lie before the end: a two-byte lead as
            // the last byte leaves 1, which is not more than 1, and throws.
            if (end - p <= extra) throw std::runtime_error("text is not UTF-8");
            for (int i = 1; i <= extra; ++i) {
                if ((p[i] & 0xC0) != 0x80) throw std::runtime_error("text is not UTF-8");
                scalar = (scalar << 6) | (p[i] & 0x3F);
            }
            // The smallest scalar that needs each length, indexed by the number of extra bytes. C0
            // 80 decodes to 0, below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800
            // and is refused as a surrogate.
            static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
            if (scalar < least[extra] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
                throw std::runtime_error("text is not UTF-8");
            p += extra + 1;
        }
    }

    QByteArray& out_;
    qsizetype used_ = 0;
    const BackupDocument::Sink* sink_ = nullptr;
    qsizetype piece_ = 0;
    char* base_ = nullptr;
    int depth_ = 0;
    bool first_ = true;
};

// The record's fields in the sorted order of their keys, worked out once per type.
template <typename Record>
const std::vector<std::size_t>& sortedFields() {
    // The indices are positions in the order in which fields visits the members, so that order
    // must be the same for each record of a type, whether or not its optionals are set. Keys
    // visited as b, a give {1, 0}.
    static const std::vector<std::size_t> order = [] {
        std::vector<const char*> keys;
        const Record record{};
        Record::fields(record, [&](const char* key, const auto&, int) { keys.push_back(key); });
        std::vector<std::size_t> indices(keys.size());
        std::iota(indices.begin(), indices.end(), std::size_t{0});
        std::sort(indices.begin(), indices.end(),
                  [&](std::size_t a, std::size_t b) { return std::strcmp(keys[a], keys[b]) < 0; });
        return indices;
    }();
    return order;
}

// One record as an object with its keys sorted; absent optionals are left out.
template <typename Record>
void writeRecord(Writer& w, const Record& record) {
    struct Slot {
        const char* key = nullptr;
        const std::string* text = nullptr;  // nothing for a number
        std::int64_t number = 0;
        bool present = false;
    };
    // Bounds the number of fields a record type may visit; a type with more needs a larger array
    // here.
    std::array<Slot, 16> slots;
    std::size_t count = 0;
    Record::fields(record, [&](const char* key, const auto& value, int) {
        using Value = std::decay_t<decltype(value)>;
        Slot& slot = slots[count++];
        slot.key = key;
        if constexpr (std::is_same_v<Value, OptText>) {
            slot.present = value.has_value();
            // Points into the record instead of copying, which holds because the slots do not
            // outlive this call.
            if (value) slot.text = &*value;
        } else if constexpr (std::is_same_v<Value, OptInt>) {
            slot.present = value.has_value();
            slot.number = value.value_or(0);
        } else if constexpr (std::is_same_v<Value, std::string>) {
            slot.present = true;
            slot.text = &value;
        } else {
            slot.present = true;
            slot.number = value;
        }
    });
    w.open('{');
    for (const std::size_t i : sortedFields<Record>()) {
        const Slot& slot = slots[i];
        if (!slot.present) continue;
        w.key(slot.key);
        if (slot.text)
            w.string(*slot.text);
        else
            w.integer(slot.number);
    }
    w.close('}');
}

template <typename Record>
void writeArray(Writer& w, const std::vector<Record>& records) {
    w.open('[');
    for (const Record& record : records) {
        w.item();
        writeRecord(w, record);
    }
    w.close(']');
}

template <typename Record>
void writeArray(Writer& w, const StoredSection<Record>& records) {
    w.open('[');
    records.forEach([&](const Record& record, std::size_t) {
        w.item();
        writeRecord(w, record);
    });
    w.close(']');
}

// Reserved values carry nothing, so just their number shows in the text.
void writeArray(Writer& w, const std::vector<BackupDocument::Reserved>& values) {
    w.open('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        w.item();
        w.raw("{}");
    }
    w.close(']');
}

// A held section is written when present; a stored one always is.
template <typename Record>
const std::vector<Record>* present(const std::optional<std::vector<Record>>& section) {
    return section ? &*section : nullptr;
}
template <typename Record>
const StoredSection<Record>* present(const StoredSection<Record>& section) {
    return &section;
}

// Gathers the sections as deferred writes and sorts them by key before any text is produced,
// because payload order is not key order. strcmp puts capitals before small letters, so
// applicationAliases comes ahead of applications.
template <typename Payload>
void writePayload(Writer& w, const Payload& p) {
    struct Entry {
        const char* key;
        std::function<void()> write;
    };
    std::vector<Entry> entries;
    entries.push_back({"emailReferences", [&] { writeArray(w, p.emailReferences); }});
    entries.push_back({"notes", [&] { writeArray(w, p.notes); }});
    // Reserved: none is ever written, and the exporter's documents carry the empty array.
    if constexpr (std::is_same_v<Payload, StoredPayload>)
        entries.push_back({"reminders", [&] { writeArray(w, std::vector<BackupDocument::Reserved>{}); }});
    else if (p.reminders)
        entries.push_back({"reminders", [&] { writeArray(w, *p.reminders); }});
// section is captured by value because it ends with its if statement, while the writer and the
// payload outlive the entries.
#define VANTEL_X(key, Type, level)            \
    if (const auto* section = present(p.key)) \
        entries.push_back({#key, [&w, section] { writeArray(w, *section); }});
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return std::strcmp(a.key, b.key) < 0; });
    w.open('{');
    for (const Entry& entry : entries) {
        w.key(entry.key);
        entry.write();
    }
    w.close('}');
}

}  // namespace

namespace {

template <typename Payload>
void writeDocument(Writer& w, const BackupDocument& d, const Payload& data) {
    // Taken from the payload being written, not from d.dataSha256, which is ignored. It has to be
    // complete before the text starts, so the payload is gone through twice.
    const std::string checksum = BackupChecksum::hex(data);
    w.open('{');
    // The sorted order is kept by hand in this function, so a new key has to be placed where it
    // sorts.
    w.key("appVersion");
    w.string(d.appVersion);
    w.key("data");
    writePayload(w, data);
    w.key("dataSha256");
    w.string(checksum);
    w.key("exportedAt");
    w.string(d.exportedAt);
    w.key("format");
    w.string(d.format);
    w.key("schemaVersion");
    w.integer(d.schemaVersion);
    w.close('}');
    w.raw("\n");
    w.finish();
}

}  // namespace

QByteArray BackupDocument::encoded() const {
    QByteArray out;
    Writer w(out);
    writeDocument(w, *this, data);
    return out;
}

namespace {

template <typename Payload>
void encodeInPieces(const BackupDocument& d, const Payload& data, const BackupDocument::Sink& write,
                    std::size_t piece) {
    piece = std::max<std::size_t>(piece, 1);
    // Left uninitialized because the Writer hands on just the part it has filled.
    QByteArray buffer(static_cast<qsizetype>(piece), Qt::Uninitialized);
    // Declared after the buffer, so it runs before the buffer is freed, also when the text is not
    // UTF-8 or the sink throws.
    const auto wipe = qScopeGuard([&] {
        if (!buffer.isEmpty()) OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
    });
    Writer w(buffer, &write, piece);
    writeDocument(w, d, data);
}

}  // namespace

void BackupDocument::encode(const Sink& write, std::size_t piece) const {
    encodeInPieces(*this, data, write, piece);
}

void BackupDocument::encode(const StoredPayload& stored, const Sink& write, std::size_t piece) const {
    encodeInPieces(*this, stored, write, piece);
}

std::optional<QDateTime> BackupDocument::parseTimestamp(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:(Z)|([+-])("
                       "\\d{2}):(\\d{2}))$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits, not ranges: month 13 or hour 24 matches it and is refused here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    int offsetSeconds = 0;
    // Group 8 is the Z. When it is empty the pattern has matched a sign, hours and minutes
    // instead.
    if (match.captured(8).isEmpty()) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59) return std::nullopt;
        // For -05:30 this gives (5 * 60 + 30) * 60 * -1 = -19800.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, QTimeZone(offsetSeconds));
    const QString fraction = match.captured(7);
    // Milliseconds come from the first three digits, padded on the right: .5 becomes 500 and .12
    // becomes 120. Further digits are cut, not rounded, so .1239 becomes 123.
    if (!fraction.isEmpty())
        result = result.addMSecs(QStringView(fraction).left(3).toString().leftJustified(3, u'0').toInt());
    return result.toUTC();
}

}  // namespace vantel
