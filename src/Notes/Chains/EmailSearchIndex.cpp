#include "Notes/Chains/EmailSearchIndex.h"

#include "Notes/Chains/OrganizerStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vantel {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

bool isASCII(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// The statements of a reading, stepped on the raw connection: the copy wants the stored
// UTF-8 bytes, not texts converted to UTF-16 and back.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); code != SQLITE_OK)
            fail(code);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code != SQLITE_DONE) fail(code);
        return false;
    }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        const int length = sqlite3_column_bytes(statement_, column);
        return text ? QByteArray(text, length) : QByteArray("");
    }

private:
    [[noreturn]] void fail(int code) const {
        throw SQLiteError(code, QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

struct EmailSearchIndex::Word {
    QByteArray needle;
    std::vector<char> threadHits;
    std::vector<char> tagHits;
    bool anyThread = false;
    bool anyTag = false;
};

QByteArray EmailSearchIndex::fold(const char* bytes, std::size_t length) {
    if (isASCII(bytes, length)) {
        QByteArray lowered(bytes, qsizetype(length));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    return OrganizerStore::searchFold(QString::fromUtf8(bytes, qsizetype(length))).toUtf8();
}

QByteArray EmailSearchIndex::folded(const QByteArray& raw, QHash<QByteArray, QByteArray>& kept) const {
    if (isASCII(raw.constData(), std::size_t(raw.size()))) return fold(raw.constData(), std::size_t(raw.size()));
    auto known = nonASCIIFolds_.constFind(raw);
    QByteArray result =
        known != nonASCIIFolds_.constEnd() ? *known : fold(raw.constData(), std::size_t(raw.size()));
    kept.insert(raw, result);
    return result;
}

EmailSearchIndex::Mark EmailSearchIndex::markOf(SQLiteDatabase& db) {
    Mark mark;
    mark.dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
    mark.changes = sqlite3_total_changes64(db.handle());
    return mark;
}

bool EmailSearchIndex::isCurrent(SQLiteDatabase& db) const {
    return read_ && markOf(db) == mark_;
}

void EmailSearchIndex::clear() {
    *this = EmailSearchIndex();
}

void EmailSearchIndex::refresh(SQLiteDatabase& db) {
    if (!db.isOpen()) throw SQLiteError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    const Mark mark = markOf(db);
    if (read_ && mark == mark_) return;

    // One snapshot for all four readings.
    db.exec(QStringLiteral("BEGIN"));
    try {
        EmailSearchIndex fresh;
        QHash<QByteArray, QByteArray> kept;
        QHash<QByteArray, int> threadSlots, tagSlots;
        {
            Statement threads(db.handle(), "SELECT id, name FROM threads");
            while (threads.step()) {
                threadSlots.insert(threads.bytes(0), int(fresh.threadNames_.size()));
                fresh.threadNames_.push_back(folded(threads.bytes(1), kept));
            }
            Statement tags(db.handle(), "SELECT id, name FROM tags");
            while (tags.step()) {
                tagSlots.insert(tags.bytes(0), int(fresh.tagNames_.size()));
                fresh.tagNames_.push_back(folded(tags.bytes(1), kept));
            }
        }
        QHash<QByteArray, std::size_t> positions;
        {
            // The order of the search statement: SQLite sorts, so ties and odd values
            // come out exactly as there.
            Statement emails(db.handle(),
                             "SELECT r.id, l.title, n.content, ti.thread_id FROM email_references r "
                             "LEFT JOIN thread_items ti ON ti.email_reference_id = r.id "
                             "LEFT JOIN email_labels l ON l.email_reference_id = r.id "
                             "LEFT JOIN notes n ON n.email_reference_id = r.id "
                             "WHERE r.identity_method = 'rfc_message_id' "
                             "ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");
            while (emails.step()) {
                Entry entry;
                entry.id = emails.bytes(0);
                entry.title = fresh.text_.size();
                const QByteArray title = emails.isNull(1) ? QByteArray() : folded(emails.bytes(1), kept);
                const QByteArray note = emails.isNull(2) ? QByteArray() : folded(emails.bytes(2), kept);
                entry.titleLength = std::uint32_t(title.size());
                entry.noteLength = std::uint32_t(note.size());
                fresh.text_.append(title.constData(), std::size_t(title.size()));
                fresh.text_.append(note.constData(), std::size_t(note.size()));
                if (!emails.isNull(3)) entry.thread = threadSlots.value(emails.bytes(3), -1);
                positions.insert(entry.id, fresh.entries_.size());
                fresh.starts_.push_back(entry.title);
                fresh.entries_.push_back(std::move(entry));
            }
        }
        {
            Statement emailTags(db.handle(),
                                "SELECT email_reference_id, tag_id FROM email_tags ORDER BY email_reference_id");
            std::vector<std::vector<int>> tagsOf(fresh.entries_.size());
            while (emailTags.step()) {
                const auto position = positions.constFind(emailTags.bytes(0));
                const auto slot = tagSlots.constFind(emailTags.bytes(1));
                if (position != positions.constEnd() && slot != tagSlots.constEnd())
                    tagsOf[*position].push_back(*slot);
            }
            for (std::size_t i = 0; i < fresh.entries_.size(); ++i) {
                fresh.entries_[i].tagsBegin = std::uint32_t(fresh.entryTags_.size());
                fresh.entryTags_.insert(fresh.entryTags_.end(), tagsOf[i].begin(), tagsOf[i].end());
                fresh.entries_[i].tagsEnd = std::uint32_t(fresh.entryTags_.size());
            }
        }
        db.exec(QStringLiteral("COMMIT"));
        fresh.nonASCIIFolds_ = std::move(kept);
        fresh.mark_ = mark;
        fresh.read_ = true;
        *this = std::move(fresh);
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SQLiteError&) {
        }
        clear();
        throw;
    }
}

EmailSearchIndex::Word EmailSearchIndex::prepare(const QByteArray& folded) const {
    Word word;
    word.needle = folded;
    word.threadHits.resize(threadNames_.size());
    for (std::size_t i = 0; i < threadNames_.size(); ++i)
        word.anyThread |= word.threadHits[i] = threadNames_[i].contains(folded);
    word.tagHits.resize(tagNames_.size());
    for (std::size_t i = 0; i < tagNames_.size(); ++i) word.anyTag |= word.tagHits[i] = tagNames_[i].contains(folded);
    return word;
}

std::size_t EmailSearchIndex::entryAt(std::size_t offset) const {
    return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

// The first entry at or after the one holding byte `offset` whose title or note holds the
// word; a hit that runs over the end of a title or a note is no hit.
std::size_t EmailSearchIndex::nextTextHit(const Word& word, std::size_t offset) const {
    const auto length = std::size_t(word.needle.size());
    while (offset < text_.size()) {
        const void* found = memmem(text_.data() + offset, text_.size() - offset, word.needle.constData(), length);
        if (!found) return none;
        const auto at = std::size_t(static_cast<const char*>(found) - text_.data());
        const std::size_t index = entryAt(at);
        const Entry& entry = entries_[index];
        const std::size_t titleEnd = entry.title + entry.titleLength;
        if (at + length <= titleEnd || (at >= titleEnd && at + length <= titleEnd + entry.noteLength))
            return index;
        offset = at + 1;
    }
    return none;
}

// The first entry from `from` on whose thread or one of whose tags holds the word.
std::size_t EmailSearchIndex::nextSideHit(const Word& word, std::size_t from) const {
    if (!word.anyThread && !word.anyTag) return none;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (word.anyThread && entry.thread >= 0 && word.threadHits[std::size_t(entry.thread)]) return i;
        if (word.anyTag)
            for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
                if (word.tagHits[std::size_t(entryTags_[t])]) return i;
    }
    return none;
}

bool EmailSearchIndex::holds(const Entry& entry, const Word& word) const {
    const auto length = std::size_t(word.needle.size());
    const char* title = text_.data() + entry.title;
    if (length <= entry.titleLength && memmem(title, entry.titleLength, word.needle.constData(), length))
        return true;
    if (length <= entry.noteLength &&
        memmem(title + entry.titleLength, entry.noteLength, word.needle.constData(), length))
        return true;
    if (entry.thread >= 0 && word.threadHits[std::size_t(entry.thread)]) return true;
    for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
        if (word.tagHits[std::size_t(entryTags_[t])]) return true;
    return false;
}

EmailSearchIndex::Hits EmailSearchIndex::matches(const std::vector<QByteArray>& foldedWords, std::size_t from,
                                                 std::size_t count) const {
    Hits hits;
    hits.next = from;
    // An empty word is in every text, the empty title of an email without a label included.
    std::vector<Word> words;
    for (const QByteArray& folded : foldedWords)
        if (!folded.isEmpty()) words.push_back(prepare(folded));
    // The longest word leads: it has the fewest hits to test the others against.
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.needle.size() > b.needle.size(); });

    std::size_t textHit = none, sideHit = none;
    if (!words.empty() && from < entries_.size()) {
        textHit = nextTextHit(words.front(), entries_[from].title);
        sideHit = nextSideHit(words.front(), from);
    }
    std::size_t index = from;
    while (count > 0 && index < entries_.size()) {
        if (!words.empty()) {
            index = std::min(textHit, sideHit);
            if (index == none) break;
        }
        const Entry& entry = entries_[index];
        if (std::all_of(words.begin() + (words.empty() ? 0 : 1), words.end(),
                        [&](const Word& word) { return holds(entry, word); })) {
            hits.ids.push_back(entry.id);
            --count;
        }
        if (!words.empty()) {
            if (textHit == index) textHit = nextTextHit(words.front(), entry.title + entry.titleLength + entry.noteLength);
            if (sideHit == index) sideHit = nextSideHit(words.front(), index + 1);
        }
        ++index;
        hits.next = index;
    }
    if (count > 0) {
        hits.exhausted = true;
        hits.next = entries_.size();
    }
    return hits;
}

}  // namespace vantel
