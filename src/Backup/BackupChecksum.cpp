/*
 * Computes the SHA-256 of a backup's data as lowercase hex, either from a payload in memory or
 * from records streamed out of the store. Both go through the same digest template, which feeds
 * the sections in one fixed order into a Stream that marks where each value ends. The format level
 * decides which sections and fields take part, so an older payload is hashed by the rules of its
 * own level. The order and the encoding are part of the result: changing either changes the
 * checksum of existing backups.
 */
#include "Backup/BackupChecksum.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vantel {
namespace {

// Feeds values into one SHA-256 state. Small values gather in a buffer first, so the
// digest is fed in large blocks rather than a call per field.
class Stream {
public:
    Stream() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    // The buffer has held note and email data in the clear.
    ~Stream() { OPENSSL_cleanse(pending_.data(), pending_.size()); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    void bytes(const void* data, std::size_t size) {
        // Comparing with the room left avoids a sum that could overflow. With 65530 of 65536 bytes
        // used, 8 more do not fit in the 6 left, so the buffer is flushed and they start it anew.
        // The flush also comes before a block larger than the whole buffer, which goes straight to
        // the digest, so the bytes keep their order.
        if (size > pending_.size() - used_) {
            flush();
            if (size > pending_.size()) {
                EVP_DigestUpdate(context_.get(), data, size);
                return;
            }
        }
        std::memcpy(pending_.data() + used_, data, size);
        used_ += size;
    }
    void u64(std::uint64_t value) {
        // Filled from the last byte backwards, which puts the highest byte first on any machine:
        // 258 becomes six zero bytes, then 01 02.
        for (int i = 7; i >= 0; --i) {
            buffer_[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xFF);
            value >>= 8;
        }
        bytes(buffer_.data(), buffer_.size());
    }
    void flag(bool present) {
        const unsigned char b = present ? 1 : 0;
        bytes(&b, 1);
    }
    void put(const std::string& s) {
        // The length in bytes goes first; without it "ab" then "c" would hash the same as "a" then
        // "bc".
        u64(s.size());
        bytes(s.data(), s.size());
    }
    void put(const OptText& s) {
        // Keeps missing apart from empty: a missing text is the single byte 0, an empty one is the
        // byte 1 followed by a length of zero.
        flag(s.has_value());
        if (s) put(*s);
    }
    // Negative numbers go in as two's complement, so -1 is eight FF bytes.
    void put(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void put(const OptInt& v) {
        flag(v.has_value());
        if (v) put(*v);
    }
    // Call once, as the last step: the digest takes no more data after it is finalised.
    std::string finish() {
        flush();
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
        static const char* digits = "0123456789abcdef";
        std::string text;
        text.reserve(size * 2);
        for (unsigned int i = 0; i < size; ++i) {
            // High half first, so the byte A7 becomes "a7".
            text.push_back(digits[digest[i] >> 4]);
            text.push_back(digits[digest[i] & 0x0F]);
        }
        return text;
    }

private:
    void flush() {
        // The digest sees one run of bytes, so where the flushes fall does not affect the result.
        if (used_ > 0) EVP_DigestUpdate(context_.get(), pending_.data(), used_);
        used_ = 0;
    }

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    std::array<unsigned char, 8> buffer_{};
    std::vector<unsigned char> pending_ = std::vector<unsigned char>(64 * 1024);
    std::size_t used_ = 0;
};

// A section: its count, then each record's fields of `level` (0 = the record's own fields).
template <typename Record>
void section(Stream& stream, const std::vector<Record>* records, int level) {
    if (!records) {
        // An absent section hashes like an empty one.
        stream.u64(0);
        return;
    }
    stream.u64(records->size());
    for (const Record& record : *records)
        Record::fields(record, [&](const char*, const auto& value, int fieldLevel) {
            // Fields of other levels are passed over here; digest calls again with a higher level
            // to add them.
            if (fieldLevel == level) stream.put(value);
        });
}

template <typename Record>
void section(Stream& stream, const std::optional<std::vector<Record>>& records, int level = 0) {
    section(stream, records ? &*records : nullptr, level);
}

// A section read from the store: its count, then its records as it hands them over.
template <typename Record>
void section(Stream& stream, const StoredSection<Record>* records, int level) {
    // The count is hashed before the first record arrives, so it must match the number forEach
    // then hands over, or the result differs from the in-memory one.
    stream.u64(records->size());
    records->forEach([&](const Record& record, std::size_t) {
        Record::fields(record, [&](const char*, const auto& value, int fieldLevel) {
            if (fieldLevel == level) stream.put(value);
        });
    });
}

template <typename Record>
void section(Stream& stream, const StoredSection<Record>& records, int level = 0) {
    section(stream, &records, level);
}

// Every section of a stored payload is present: its level is the highest.
int formatLevel(const StoredPayload&) {
    // Must rise together with the highest level tested in digest: a section put behind level 12
    // would be left out of a stored payload while this says 11.
    return 11;
}
int formatLevel(const BackupDocument::Payload& p) {
    return p.formatLevel();
}

template <typename Payload>
std::string digest(const Payload& p) {
    const int n = formatLevel(p);
    Stream s;
    // The level is hashed too, so the same records give different checksums at different levels.
    s.put("tobrenz.backup.data/" + std::to_string(n));
    section(s, &p.emailReferences, 0);
    section(s, &p.notes, 0);
    // The tests add up: a level 4 payload passes those for 2, 3 and 4 and stops there. A new
    // section needs a new level, since adding it to an existing block would change checksums
    // already made at that level.
    if (n >= 2) {
        section(s, p.chains);
        section(s, p.chainItems);
        section(s, p.emailLabels);
        section(s, p.tags);
        section(s, p.noteTags);
        section(s, p.noteStatus);
    }
    if (n >= 3) {
        section(s, p.followUpReminders);
        section(s, p.savedViews);
        section(s, p.noteTemplates);
    }
    if (n >= 4) {
        section(s, p.threads);
        section(s, p.threadItems);
        section(s, p.threadAliases);
    }
    if (n >= 5) {
        section(s, p.applications);
        section(s, p.applicationEmails);
        section(s, p.applicationAliases);
        section(s, p.applicationIgnored);
        section(s, p.customStages);
    }
    if (n >= 6) section(s, p.emailTags);
    if (n >= 7) {
        section(s, p.emailStatus);
        section(s, p.emailReminders);
        section(s, p.emailPins);
    }
    if (n >= 8) {
        section(s, p.noteVersions);
        section(s, p.noteAttachments);
        section(s, p.emailViews);
        section(s, p.personCards);
        section(s, p.companyNotes);
    }
    if (n >= 9) {
        section(s, p.trackers);
        // The applications' own fields went in at level 5. The fields that came with level 9
        // follow in a second pass, count included, so checksums at levels 5 to 8 stay as they are.
        section(s, p.applications, 9);
        section(s, p.customStages, 9);
    }
    if (n >= 10) section(s, p.replySnippets);
    if (n >= 11) {
        section(s, p.itemChecklist);
        section(s, p.trackerFields);
        section(s, p.itemFieldValues);
        section(s, p.itemEvents);
        // A third pass over the applications, for their level 11 fields only.
        section(s, p.applications, 11);
    }
    return s.finish();
}

}  // namespace

std::string BackupChecksum::hex(const BackupDocument::Payload& payload) {
    return digest(payload);
}

std::string BackupChecksum::hex(const StoredPayload& payload) {
    return digest(payload);
}

}  // namespace vantel
