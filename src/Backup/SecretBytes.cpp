/*
 * Turns a passphrase into NFKC text in UTF-8, held in one zero-filled heap buffer that is locked
 * in memory where possible, and checks a newly chosen passphrase against its confirmation. Both
 * constructors fill the same fields, which the header's accessors read under lock_ and the
 * destructor wipes before freeing. The policy check compares its two entries in NFKC as well, so a
 * composed and a decomposed spelling of one character count as equal.
 */
#include "Backup/SecretBytes.h"

#include <QTextBoundaryFinder>

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantel {
namespace {

// A heap buffer of UTF-16 units that is wiped before it is freed.
struct WipedUnits {
    explicit WipedUnits(std::size_t size) : units(size) {}
    ~WipedUnits() { OPENSSL_cleanse(units.data(), units.size() * sizeof(UChar)); }
    std::vector<UChar> units;
};

}  // namespace

// Process-wide and empty by default; a test installs or clears the observer by assigning through
// the reference.
std::function<void(const unsigned char*, std::size_t)>& SecretBytes::releaseObserver() {
    static std::function<void(const unsigned char*, std::size_t)> observer;
    return observer;
}

SecretBytes::SecretBytes(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t sourceLength = static_cast<int32_t>(text.size());
    // Compatibility composition grows text by at most a factor of 18 (U+FDFA); try a
    // modest buffer first and the exact size if that is too small.
    WipedUnits normal(static_cast<std::size_t>(sourceLength) * 3 + 1);
    int32_t normalLength = 0;
    if (U_SUCCESS(status)) {
        normalLength = unorm2_normalize(nfkc, source, sourceLength, normal.units.data(),
                                        static_cast<int32_t>(normal.units.size()), &status);
        // ICU returns the full length needed when the buffer is too small. One U+FDFA gets 1 * 3 +
        // 1 = 4 units, needs 18, and is retried with 19.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // ICU calls return at once when the status passed in already holds an error, so it
            // must be reset before the retry.
            status = U_ZERO_ERROR;
            // assign may free this block for a larger one without wiping it, so the partial text
            // is cleared first.
            OPENSSL_cleanse(normal.units.data(), normal.units.size() * sizeof(UChar));
            normal.units.assign(static_cast<std::size_t>(normalLength) + 1, 0);
            normalLength = unorm2_normalize(nfkc, source, sourceLength, normal.units.data(),
                                            static_cast<int32_t>(normal.units.size()), &status);
        }
    }
    if (U_FAILURE(status)) normalLength = 0;

    int32_t bytes = 0;
    UErrorCode measure = U_ZERO_ERROR;
    // With no destination this only counts bytes and reports an overflow, hence the separate
    // status that is not tested.
    u_strToUTF8(nullptr, 0, &bytes, normal.units.data(), normalLength, &measure);
    // At least one byte, since calloc may return null for size zero and that would read as out of
    // memory.
    capacity_ = std::max<std::size_t>(static_cast<std::size_t>(bytes), 1);
    storage_ = static_cast<unsigned char*>(std::calloc(capacity_, 1));
    if (!storage_) std::abort();
    locked_ = ::mlock(storage_, capacity_) == 0;  // kept out of swap where the system allows it
    UErrorCode convert = U_ZERO_ERROR;
    u_strToUTF8(reinterpret_cast<char*>(storage_), static_cast<int32_t>(capacity_), &bytes,
                normal.units.data(), normalLength, &convert);
    // A completely full buffer has no room for a terminating zero; ICU reports that as a warning,
    // which U_SUCCESS accepts. Readers must therefore rely on length_. A failed conversion leaves
    // the value empty.
    length_ = U_SUCCESS(convert) ? static_cast<std::size_t>(bytes) : 0;
}

SecretBytes::SecretBytes(const unsigned char* bytes, std::size_t length) {
    capacity_ = std::max<std::size_t>(length, 1);
    storage_ = static_cast<unsigned char*>(std::calloc(capacity_, 1));
    if (!storage_) std::abort();
    locked_ = ::mlock(storage_, capacity_) == 0;
    // memcpy must not get a null pointer even for zero bytes, so an empty input skips it.
    if (length) std::memcpy(storage_, bytes, length);
    length_ = length;
}

SecretBytes::~SecretBytes() {
    std::lock_guard guard(lock_);
    if (storage_) {
        // Wiped while still locked, so the secret cannot reach swap between munlock and free.
        OPENSSL_cleanse(storage_, capacity_);
        length_ = 0;
        if (releaseObserver()) releaseObserver()(storage_, capacity_);
        if (locked_) ::munlock(storage_, capacity_);
        std::free(storage_);
        storage_ = nullptr;
    }
    length_ = 0;
}

std::optional<BackupPassphrasePolicy::Problem> BackupPassphrasePolicy::problem(const QString& passphrase,
                                                                               const QString& confirmation) {
    const QString normal = passphrase.normalized(QString::NormalizationForm_KC);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, normal);
    // Counts what a reader sees as characters, after NFKC: ten letters plus the single ligature
    // "ﬁ" make 12, while a letter with a combining accent makes one.
    int characters = 0;
    while (finder.toNextBoundary() > 0) ++characters;
    // Length is tested first, so a short passphrase that also differs from its confirmation is
    // reported as tooShort.
    if (characters < minimumLength) return Problem::tooShort;
    if (confirmation.normalized(QString::NormalizationForm_KC).toUtf8() != normal.toUtf8())
        return Problem::mismatch;
    return std::nullopt;
}

QString BackupPassphrasePolicy::message(Problem problem) {
    switch (problem) {
        case Problem::tooShort:
            return QStringLiteral("Use at least %1 characters.").arg(minimumLength);
        case Problem::mismatch:
            return QStringLiteral("The two passphrases do not match.");
    }
    return {};
}

}  // namespace vantel
