/*
 * Judges single stored values and turns a refusal into a BackupError that can name its record. A
 * refusal normally ends the read; while a RefusalCollector lives on the thread, skipRefused puts
 * it there and the caller's loop goes on.
 */
#include "Backup/BackupChecks.h"

#include <array>

namespace vantel::backupchecks {

bool isBlank(const std::string& text) {
    // Any ASCII byte but white space settles it without a conversion.
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up may belong to a Unicode space such as U+00A0, so they are left to
        // trimmed() below.
        if (b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D)) return false;
    }
    return q(text).trimmed().isEmpty();
}

bool isBuiltInStage(const std::string& stage) {
    static const std::array<const char*, 6> stages = {"saved",     "applied", "assessment",
                                                      "interview", "offer",   "rejected"};
    for (const char* builtIn : stages)
        if (stage == builtIn) return true;
    return false;
}

bool isSenderKey(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::int64_t> base64DecodedSize(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) return std::nullopt;  // only the last two may pad
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    // Four characters carry three bytes, less one for each "=": "TWFu" gives 3, "TQ==" gives 1,
    // empty text 0.
    return static_cast<std::int64_t>(text.size() / 4 * 3 - padding);
}

void fail(const char* kind, std::size_t index, const char* predicate) {
    failRecord(kind, index,
               QStringLiteral("%1 %2 %3")
                   .arg(QString::fromUtf8(kind))
                   .arg(index + 1)
                   .arg(QString::fromUtf8(predicate)));
}

void failRecord(const char* kind, std::size_t index, const QString& sentence) {
    throw BackupError::invalidRecord(sentence, kind, index);
}

namespace {
thread_local RefusalCollector* collecting = nullptr;
}

RefusalCollector::RefusalCollector() : outer_(collecting) {
    // Collectors may nest: the innermost receives the refusals and its destructor puts the outer
    // one back, so they must end in reverse order on the thread that made them.
    collecting = this;
}

RefusalCollector::~RefusalCollector() {
    collecting = outer_;
}

void skipRefused(const BackupError& refusal) {
    // The bare throw passes on the exception being handled, so this may only be called inside a
    // catch block. A refusal that names no record cannot be skipped.
    if (!collecting || !refusal.record()) throw;
    collecting->refusals().push_back(refusal);
}

void fail(const QString& sentence) {
    throw BackupError::invalid(sentence);
}

}  // namespace vantel::backupchecks
