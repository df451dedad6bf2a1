/*
 * Turns backup JSON into records as the parser streams it, without building a JSON tree first. One
 * parser handler walks the document's structure as a state machine and hands each record's fields
 * to a typed sink. A second, more tolerant handler picks out three top-level members, and a third
 * feeds both from a single pass. A handler refuses input by returning false, which ends the parse.
 * The decode functions at the end turn a refusal or an exception into an empty result, so callers
 * get no partly filled document.
 */
#include "Backup/BackupDecoding.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantel {
namespace {

using json = nlohmann::json;
// Open containers counted from the root, skipped ones included. A record already sits at depth 4
// (root, data, section array, record), so the 33rd nested container is the first one refused. Only
// DocumentReader applies this limit.
constexpr int maxDepth = 32;

// A scalar handed from the parser to whatever slot expects it.
struct Scalar {
    // Nothing assigns from boolean or other, so such a value is refused in a known field, yet it
    // still passes under a skipped key or as a reserved element.
    enum class Kind { null, boolean, integer, text, other } kind;
    std::int64_t integer = 0;
    // Borrowed from the parser and valid only during the callback that delivered it.
    std::string* text = nullptr;
};

// The parser reports non-negative integers as unsigned. 9223372036854775807 still fits, while
// 9223372036854775808 would turn negative if it were simply cast.
bool fitsInteger(std::uint64_t value) {
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// Stores a scalar into one record field; false when the JSON type does not fit. Texts
// are copied, not moved: the text is the lexer's own buffer, which keeps its capacity for
// the next string only while it is left in place.
bool assign(std::string& field, Scalar& s) {
    if (s.kind != Scalar::Kind::text) return false;
    field.assign(*s.text);
    return true;
}
bool assign(std::int64_t& field, Scalar& s) {
    if (s.kind != Scalar::Kind::integer) return false;
    field = s.integer;
    return true;
}
// Null and empty text stay distinct: null leaves the field without a value, while "" gives it an
// empty string.
bool assign(OptText& field, Scalar& s) {
    if (s.kind == Scalar::Kind::null) {
        field.reset();
        return true;
    }
    if (s.kind != Scalar::Kind::text) return false;
    field.emplace(*s.text);
    return true;
}
bool assign(OptInt& field, Scalar& s) {
    if (s.kind == Scalar::Kind::null) {
        field.reset();
        return true;
    }
    if (s.kind != Scalar::Kind::integer) return false;
    field = s.integer;
    return true;
}

// Receives the records of one section array.
class SectionSink {
public:
    virtual ~SectionSink() = default;
    // Call order for one record: beginRecord, then field followed by value for each known key,
    // then endRecord. A false from value or endRecord refuses the whole document, not just that
    // record.
    virtual void beginRecord() = 0;
    // The field's index, or -1 for a key the record does not know (its value is skipped).
    virtual int field(std::string_view key) = 0;
    virtual bool value(int field, Scalar& s) = 0;
    virtual bool endRecord() = 0;
};

// Fills records of one type by walking Record::fields, which visits each member with its JSON
// name. A field's index is its position in that walk, so the walk must visit the members in the
// same order every time. The target vector is borrowed and must outlive the sink.
template <typename Record>
class RecordSink final : public SectionSink {
public:
    // Clearing here means that a section key repeated in the document starts over, so the last
    // array wins instead of being appended to the first.
    explicit RecordSink(std::vector<Record>& out) : out_(out) { out_.clear(); }
    void beginRecord() override {
        // The previous record was moved out of current_. A fresh one also keeps an omitted
        // optional field from inheriting the value of the record before.
        current_ = Record{};
        seen_ = 0;
    }
    int field(std::string_view key) override {
        int index = 0, found = -1;
        Record::fields(current_, [&](const char* name, auto&, int) {
            if (found < 0 && key == name) found = index;
            ++index;
        });
        return found;
    }
    bool value(int field, Scalar& s) override {
        int index = 0;
        bool ok = false;
        Record::fields(current_, [&](const char*, auto& member, int) {
            // The overload of assign is picked by the member's own type, so the JSON type check
            // follows from the record's declaration.
            if (index++ == field) ok = assign(member, s);
        });
        // One bit per field index: index 3 sets the bit with value 8. The mask has 32 bits, so a
        // record can have at most 32 fields; a larger index would make the shift undefined.
        if (ok && s.kind != Scalar::Kind::null) seen_ |= 1u << field;
        return ok;
    }
    bool endRecord() override {
        int index = 0;
        bool complete = true;
        Record::fields(current_, [&](const char*, auto& member, int) {
            using Value = std::decay_t<decltype(member)>;
            // Plain string and integer members are required, and optional ones may be missing. A
            // record lacking a required field is not stored, and the false returned here stops the
            // parse.
            if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, std::int64_t>)
                if (!(seen_ & (1u << index))) complete = false;
            ++index;
        });
        if (complete) out_.push_back(std::move(current_));
        return complete;
    }

private:
    std::vector<Record>& out_;
    Record current_{};
    std::uint32_t seen_ = 0;
};

// Tracks the position in the document with state_. The way in is start, top, topValue, data,
// sectionValue, sectionItem, record, and the closing events lead back out to done. Skipping runs
// beside this: while an unknown value is being passed over, state_ stays as it was, so reading
// resumes where it left off.
class DocumentReader : public json::json_sax_t {
public:
    explicit DocumentReader(BackupDocument& document) : doc_(document) {}

    // Needed after a successful parse, because a missing key raises no event that could be
    // refused. The checksum and the optional sections are not demanded.
    bool complete() const {
        return seenFormat_ && seenVersion_ && seenExported_ && seenApp_ && seenData_ && seenReferences_ &&
               seenNotes_;
    }

    bool null() override { return scalar({Scalar::Kind::null}); }
    bool boolean(bool) override { return scalar({Scalar::Kind::boolean}); }
    bool number_integer(number_integer_t v) override { return scalar({Scalar::Kind::integer, v}); }
    bool number_unsigned(number_unsigned_t v) override {
        // An oversized number is passed on as other instead of being refused at once, so it does
        // no harm under a key that is skipped anyway.
        if (!fitsInteger(v)) return scalar({Scalar::Kind::other});
        return scalar({Scalar::Kind::integer, static_cast<std::int64_t>(v)});
    }
    bool number_float(number_float_t, const string_t&) override { return scalar({Scalar::Kind::other}); }
    bool string(string_t& v) override { return scalar({Scalar::Kind::text, 0, &v}); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        // Counted before the skip check, so deep nesting inside an ignored value is limited as
        // well.
        if (++depth_ > maxDepth) return false;
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        // Has to come before the switch: a skipped key leaves state_ at top, data or record, where
        // a new object would be refused.
        if (beginSkipped()) return true;
        switch (state_) {
            case State::start:
                state_ = State::top;
                return true;
            case State::topValue:
                if (topKey_ != TopKey::data) return false;
                seenData_ = true;
                state_ = State::data;
                return true;
            case State::sectionItem:
                // The reserved section has no sink, so this test must come before sink_ is used.
                if (reserved_) return reservedValue();
                sink_->beginRecord();
                state_ = State::record;
                return true;
            default:
                return false;
        }
    }
    bool end_object() override {
        --depth_;
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        switch (state_) {
            case State::top:
                state_ = State::done;
                return true;
            case State::data:
                state_ = State::top;
                return true;
            case State::record:
                state_ = State::sectionItem;
                return sink_->endRecord();
            default:
                return false;
        }
    }
    bool start_array(std::size_t) override {
        if (++depth_ > maxDepth) return false;
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        if (beginSkipped()) return true;
        // An array inside the reserved section is one element, just like an object. In an ordinary
        // section it falls through to the refusal below.
        if (state_ == State::sectionItem && reserved_) return reservedValue();
        if (state_ != State::sectionValue) return false;
        state_ = State::sectionItem;
        return true;
    }
    bool end_array() override {
        --depth_;
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        if (state_ != State::sectionItem) return false;
        state_ = State::data;
        sink_.reset();
        return true;
    }

    bool key(string_t& k) override {
        // Without this, a key named "format" inside an ignored object would be taken for the
        // document's own member.
        if (skip_ > 0) return true;
        switch (state_) {
            case State::top:
                return topMember(k);
            case State::data:
                return dataMember(k);
            case State::record:
                field_ = sink_->field(k);
                // The state stays at record, and the next value is dropped whether it is a scalar
                // or a container.
                if (field_ < 0) pendingSkip_ = true;
                return true;
            default:
                return false;
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // sectionValue means a section's key was read and its array has not opened yet; sectionItem
    // means inside the array, between elements.
    enum class State { start, top, topValue, data, sectionValue, sectionItem, record, done };
    enum class TopKey { format, schemaVersion, exportedAt, appVersion, data, dataSha256 };

    bool topMember(const std::string& k) {
        static const std::pair<const char*, TopKey> keys[] = {{"format", TopKey::format},
                                                              {"schemaVersion", TopKey::schemaVersion},
                                                              {"exportedAt", TopKey::exportedAt},
                                                              {"appVersion", TopKey::appVersion},
                                                              {"data", TopKey::data},
                                                              {"dataSha256", TopKey::dataSha256}};
        for (const auto& [name, key] : keys)
            if (k == name) {
                topKey_ = key;
                state_ = State::topValue;
                return true;
            }
        skipNext();
        return true;
    }

    template <typename Record>
    void openSection(std::vector<Record>& out) {
        sink_ = std::make_unique<RecordSink<Record>>(out);
        reserved_ = false;
        state_ = State::sectionValue;
    }
    // An empty array leaves an engaged, empty vector, while null or a missing key leaves no value.
    // The reset closure refers to the optional itself, which lives in doc_ and so outlasts it.
    template <typename Record>
    void openSection(std::optional<std::vector<Record>>& out) {
        out.emplace();
        optionalSection_ = [&out] { out.reset(); };
        openSection(*out);
    }

    bool dataMember(const std::string& k) {
        auto& p = doc_.data;
        // Cleared for each key. Otherwise a null for "notes" after an optional section would run
        // that section's reset and be accepted.
        optionalSection_ = nullptr;
        if (k == "emailReferences") {
            seenReferences_ = true;
            openSection(p.emailReferences);
            return true;
        }
        if (k == "notes") {
            seenNotes_ = true;
            openSection(p.notes);
            return true;
        }
        // Elements of this section are counted but not read: each one adds a default entry, so [1,
        // {"a": 2}] gives two. sink_ stays empty here, and reserved_ keeps the other handlers from
        // using it.
        if (k == "reminders") {
            p.reminders.emplace();
            optionalSection_ = [&p] { p.reminders.reset(); };
            reserved_ = true;
            sink_.reset();
            state_ = State::sectionValue;
            return true;
        }
// Expands to one comparison per listed section, with the member's name doubling as its JSON key. A
// section added to the list is therefore read here without further code.
#define VANTEL_X(key, Type, level) \
    if (k == #key) {               \
        openSection(p.key);        \
        return true;               \
    }
        VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
        skipNext();
        return true;
    }

    void skipNext() { pendingSkip_ = true; }
    // An object or array that is the value of a skipped key.
    bool beginSkipped() {
        if (!pendingSkip_) return false;
        pendingSkip_ = false;
        skip_ = 1;
        return true;
    }
    // Any value in the reserved section counts as one element, unread.
    bool reservedValue() {
        doc_.data.reminders->push_back({});
        // Skips the container that was just opened; once it closes, state_ is still sectionItem
        // and the next element can follow.
        skip_ = 1;
        return true;
    }

    // Called for every scalar, and decides where it goes.
    bool scalar(Scalar s) {
        if (skip_ > 0) return true;
        // A skipped key with a scalar value ends here, so the flag must be cleared or the
        // following value would be lost too.
        if (pendingSkip_) {
            pendingSkip_ = false;
            return true;
        }
        switch (state_) {
            case State::topValue:
                state_ = State::top;
                return topValue(s);
            case State::sectionValue:
                // null for an optional section is an absent section; anything else is no array.
                if (s.kind == Scalar::Kind::null && optionalSection_) {
                    optionalSection_();
                    sink_.reset();
                    state_ = State::data;
                    return true;
                }
                return false;
            case State::sectionItem:
                // Ordinary sections hold objects only, so a bare scalar, null included, refuses
                // the document.
                if (!reserved_) return false;
                doc_.data.reminders->push_back({});
                return true;
            case State::record:
                return sink_->value(field_, s);
            default:
                return false;
        }
    }

    bool topValue(Scalar& s) {
        switch (topKey_) {
            case TopKey::format:
                seenFormat_ = true;
                return assign(doc_.format, s);
            case TopKey::schemaVersion:
                seenVersion_ = true;
                return assign(doc_.schemaVersion, s);
            case TopKey::exportedAt:
                seenExported_ = true;
                return assign(doc_.exportedAt, s);
            case TopKey::appVersion:
                seenApp_ = true;
                return assign(doc_.appVersion, s);
            // Sets no flag, so a document without this member still counts as complete.
            case TopKey::dataSha256:
                return assign(doc_.dataSha256, s);
            // A scalar cannot stand in for the data object, not even null.
            case TopKey::data:
                return false;
        }
        return false;
    }

    BackupDocument& doc_;
    State state_ = State::start;
    TopKey topKey_ = TopKey::format;
    std::unique_ptr<SectionSink> sink_;
    std::function<void()> optionalSection_;
    bool reserved_ = false;
    bool pendingSkip_ = false;
    int field_ = -1;
    int skip_ = 0;
    int depth_ = 0;
    bool seenFormat_ = false, seenVersion_ = false, seenExported_ = false, seenApp_ = false,
         seenData_ = false;
    bool seenReferences_ = false, seenNotes_ = false;
};

// Keeps three members of the root object and lets everything else pass. It returns false only on
// malformed JSON, so it can still describe a backup whose body DocumentReader refuses.
class HeaderReader : public json::json_sax_t {
public:
    explicit HeaderReader(BackupHeader& header) : h_(header) {}
    // An array or a bare scalar is valid JSON too and parses without error, so callers must check
    // this before using the header.
    bool rootWasObject = false;

    // Two null pointers mean a value is present but is neither text nor a usable integer.
    bool null() override { return scalar(nullptr, nullptr); }
    bool boolean(bool) override { return scalar(nullptr, nullptr); }
    bool number_integer(number_integer_t v) override {
        std::int64_t value = v;
        return scalar(nullptr, &value);
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (!fitsInteger(v)) return scalar(nullptr, nullptr);
        std::int64_t value = static_cast<std::int64_t>(v);
        return scalar(nullptr, &value);
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr, nullptr); }
    bool string(string_t& v) override { return scalar(&v, nullptr); }
    bool binary(binary_t&) override { return scalar(nullptr, nullptr); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) rootWasObject = true;
        return container();
    }
    bool start_array(std::size_t) override { return container(); }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        // Depth 1 is the root object's own level; the same key names deeper down are ignored.
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool container() {
        // A container given to a root key counts as a value of the wrong type, so {"dataSha256":
        // {}} marks the checksum unusable. This must run before depth_ grows, because scalar acts
        // only at depth 1.
        if (depth_ == 1) scalar(nullptr, nullptr);
        ++depth_;
        return true;
    }
    bool scalar(std::string* text, std::int64_t* integer) {
        if (depth_ != 1) return true;
        if (key_ == "format") {
            // A value of the wrong type clears what an earlier duplicate key stored, so the last
            // occurrence decides.
            h_.format = text ? std::optional<std::string>(*text) : std::nullopt;
        } else if (key_ == "schemaVersion") {
            h_.schemaVersion = integer ? std::optional<std::int64_t>(*integer) : std::nullopt;
        } else if (key_ == "dataSha256") {
            // Any value other than text is recorded as unusable, while a missing key leaves the
            // header's initial checksum state untouched.
            h_.checksum = text ? BackupHeader::Checksum::text : BackupHeader::Checksum::unusable;
            h_.checksumText = text ? *text : std::string();
        }
        key_.clear();
        return true;
    }
    BackupHeader& h_;
    std::string key_;
    int depth_ = 0;
};

// Both readers over one pass of the parser. The document stops at its first refusal, as
// its own pass would, while the header reads on to the end.
class HeaderAndDocumentReader : public json::json_sax_t {
public:
    HeaderAndDocumentReader(HeaderReader& header, DocumentReader& document)
        : header_(header), document_(document) {}
    bool documentRead() const { return documentOk_; }

    bool null() override {
        return both([](auto& r) { return r.null(); });
    }
    bool boolean(bool v) override {
        return both([v](auto& r) { return r.boolean(v); });
    }
    bool number_integer(number_integer_t v) override {
        return both([v](auto& r) { return r.number_integer(v); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return both([v](auto& r) { return r.number_unsigned(v); });
    }
    bool number_float(number_float_t v, const string_t& s) override {
        return both([v, &s](auto& r) { return r.number_float(v, s); });
    }
    // Both readers get the same string object, the header first. Each copies from it; if the
    // header reader moved the text out, the document would receive the wrong value.
    bool string(string_t& v) override {
        return both([&v](auto& r) { return r.string(v); });
    }
    bool binary(binary_t& v) override {
        return both([&v](auto& r) { return r.binary(v); });
    }
    bool start_object(std::size_t n) override {
        return both([n](auto& r) { return r.start_object(n); });
    }
    bool end_object() override {
        return both([](auto& r) { return r.end_object(); });
    }
    bool start_array(std::size_t n) override {
        return both([n](auto& r) { return r.start_array(n); });
    }
    bool end_array() override {
        return both([](auto& r) { return r.end_array(); });
    }
    bool key(string_t& k) override {
        return both([&k](auto& r) { return r.key(k); });
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    template <typename Event>
    bool both(Event&& event) {
        // The header's answer alone decides whether parsing goes on. An exception from the header
        // reader leaves through here to decodeWith, whereas one from the document reader only
        // gives up the document.
        const bool header = event(header_);
        // After a refusal the document's state no longer matches the parser's position, so it gets
        // no further events.
        if (documentOk_) {
            try {
                documentOk_ = event(document_);
            } catch (const std::exception&) {
                documentOk_ = false;
            }
        }
        return header;
    }

    HeaderReader& header_;
    DocumentReader& document_;
    bool documentOk_ = true;
};

// One pass of both readers, by `parse`, over the text it reads.
template <typename Parse>
DecodedBackup decodeWith(const Parse& parse) {
    // Three outcomes: malformed JSON or a root that is no object gives an empty result, a readable
    // root with an unacceptable body gives the header alone, and a complete document gives both.
    BackupHeader header;
    BackupDocument document;
    HeaderReader headerReader(header);
    DocumentReader documentReader(document);
    HeaderAndDocumentReader reader(headerReader, documentReader);
    try {
        if (!parse(reader)) return {};
    } catch (const std::exception&) {
        return {};
    }
    if (!headerReader.rootWasObject) return {};
    DecodedBackup decoded;
    decoded.header = std::move(header);
    // Both tests are needed. Records stored before a refusal are still in document, and a pass
    // without refusals can still lack a required member such as "notes".
    if (reader.documentRead() && documentReader.complete()) decoded.document = std::move(document);
    return decoded;
}

}  // namespace

DecodedBackup decodeBackup(const QByteArray& bytes) {
    return decodeWith([&](HeaderAndDocumentReader& reader) {
        return json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    });
}

// Parses straight from the buffer, starting at its current position, so the text need not be in
// memory as a whole. The stream only borrows the buffer.
DecodedBackup decodeBackup(std::streambuf& text) {
    std::istream in(&text);
    return decodeWith([&](HeaderAndDocumentReader& reader) { return json::sax_parse(in, &reader); });
}

// Still parses to the end, so a syntax error anywhere gives no header. An empty object does give
// one, with none of the three members filled in.
std::optional<BackupHeader> decodeBackupHeader(const QByteArray& bytes) {
    BackupHeader header;
    HeaderReader reader(header);
    try {
        if (!json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!reader.rootWasObject) return std::nullopt;
    return header;
}

// Unlike decodeBackup, this ends the parse at the first refusal and does not tell malformed JSON
// from a document of the wrong shape.
std::optional<BackupDocument> decodeBackupDocument(const QByteArray& bytes) {
    BackupDocument document;
    DocumentReader reader(document);
    try {
        if (!json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!reader.complete()) return std::nullopt;
    return document;
}

}  // namespace vantel
