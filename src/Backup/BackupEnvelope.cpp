/*
 * Seals a payload into an encrypted container under a passphrase and opens it again. A container
 * is a header followed by AES-GCM style chunks, each with its tag; the header carries the key
 * derivation settings and a check value that shows a wrong passphrase before any chunk is read.
 * Sealing goes through Sealer, which writes the header on construction, chunks as they fill, and
 * the last chunk on finish. Opening starts with parseHeader and openingKeys and then runs either
 * as a stream through Opener or over a whole container through inspect and open. Chunk index and
 * last-chunk flag enter the encryption on both sides, so chunks cannot be reordered or cut off
 * unnoticed.
 */
#include "Backup/BackupEnvelope.h"

#include "Backup/BackupCrypto.h"
#include "Backup/BackupError.h"

#include <openssl/crypto.h>

#include <cassert>
#include <cstring>
#include <optional>

namespace vantel {

namespace {

// The tag follows directly on its chunk's ciphertext, so a full chunk takes up its size plus 16
// bytes.
constexpr qsizetype tagLength = 16;
constexpr std::uint16_t containerVersion = 1;
constexpr std::uint8_t kdfId = 1;
constexpr std::uint8_t cipherId = 1;
// The bounds allow chunks from 4096 bytes (2^12) to 16777216 bytes (2^24). Sealer and parseHeader
// use the same two, so what one writes the other accepts.
constexpr int smallestChunkLog2 = 12;
constexpr int largestChunkLog2 = 24;

// Reads big-endian without a bounds check, as be16 does: the caller must know that the bytes are
// there. 00 01 00 02 gives 65538.
std::uint32_t be32(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
void put16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xff));
}
void put32(QByteArray& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xff));
}

const unsigned char* bytesOf(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// Two separate keys, so that the check value stored in the header is not made with the key that
// encrypts the payload.
struct Keys {
    SecureBytes content;
    SecureBytes keyCheck;
};

// PBKDF2 under the passphrase lock, then both HKDF keys; the master key is wiped on
// every path by its own buffer.
Keys deriveKeys(const SecretBytes& passphrase, const QByteArray& salt, std::uint32_t iterations,
                const QByteArray& prefix, const std::atomic<bool>* cancel) {
    SecureBytes master = passphrase.withBytes([&](const unsigned char* bytes, std::size_t length) {
        return BackupCrypto::pbkdf2HmacSha256(bytes, length, bytesOf(salt),
                                              static_cast<std::size_t>(salt.size()), iterations,
                                              BackupCrypto::keyLength, cancel);
    });
    // Salting with a hash of the header prefix ties both keys to each of its bytes: a changed
    // iteration count, chunk size or schema version gives other keys. Sealing and opening must
    // therefore pass the same bytes, the header without its check value.
    const QByteArray hkdfSalt =
        BackupCrypto::sha256(bytesOf(prefix), static_cast<std::size_t>(prefix.size()));
    // The label is what makes the two keys differ, as the master key and the salt are the same for
    // both.
    auto expand = [&](const QByteArray& label) {
        return BackupCrypto::hkdfSha256(master.data(), static_cast<std::size_t>(master.size()),
                                        bytesOf(hkdfSalt), 32, bytesOf(label),
                                        static_cast<std::size_t>(label.size()), BackupCrypto::keyLength);
    };
    Keys keys{expand(BackupEnvelope::contentLabel()), expand(BackupEnvelope::keyCheckLabel())};
    return keys;
}

// The nonce is the 4-byte prefix and then the index as 8 big-endian bytes, so index 258 ends in 01
// 02. GCM requires that a nonce is not used twice under one key, which here rests on callers not
// repeating an index.
void nonceOf(const QByteArray& prefix, std::uint64_t index, unsigned char* nonce) {
    std::memcpy(nonce, prefix.constData(), 4);
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<unsigned char>(index >> (56 - 8 * i));
}

}  // namespace

const QByteArray& BackupEnvelope::magic() {
    static const QByteArray value("TBRZSENC");
    return value;
}
// Part of the key derivation: with another label the key check would still pass for existing
// containers, but their chunks would fail to open.
const QByteArray& BackupEnvelope::contentLabel() {
    static const QByteArray value("vantel.backup.envelope.v1.content");
    return value;
}
// With another label the right passphrase would be refused as wrong for existing containers.
const QByteArray& BackupEnvelope::keyCheckLabel() {
    static const QByteArray value("vantel.backup.envelope.v1.keycheck");
    return value;
}

QByteArray BackupEnvelope::systemRandomBytes(std::size_t count) {
    try {
        return BackupCrypto::randomBytes(count);
    } catch (const CryptoFailure&) {
        throw BackupError(BackupError::Case::encryptionFailed);
    }
}

struct BackupEnvelope::Sealer::State {
    Output output;
    QByteArray noncePrefix;
    QByteArray aad;  // the header, then the last-chunk flag
    // The content key, kept beside the cipher context that is set up from it.
    SecureBytes content;
    std::optional<BackupCrypto::Gcm> gcm;
    SecureBytes pending;  // the chunk being filled
    qsizetype used = 0;
    QByteArray sealed;  // one chunk and its tag
    // Index of the next chunk's nonce; it counts up from 0 and is not reset.
    std::uint64_t index = 0;
    bool finished = false;
};

BackupEnvelope::Sealer::Sealer(const SecretBytes& passphrase, std::int64_t payloadSchemaVersion,
                               Parameters parameters, std::uint32_t minimumIterations, Output output,
                               const RandomSource& randomBytes, const std::atomic<bool>* cancel)
    : state_(std::make_unique<State>()) {
    assert(minimumIterations <= maximumIterations);
    const auto failed = [] { return BackupError(BackupError::Case::encryptionFailed); };
    // The schema version must fit the header's 16-bit field, and 0 is refused because parseHeader
    // takes it as a sign of no backup. The chunk size is checked before it is used as a shift
    // below.
    if (passphrase.length() == 0 || parameters.iterations < minimumIterations ||
        parameters.iterations > maximumIterations || parameters.chunkSizeLog2 < smallestChunkLog2 ||
        parameters.chunkSizeLog2 > largestChunkLog2 || payloadSchemaVersion < 1 ||
        payloadSchemaVersion > 65'535)
        throw failed();

    QByteArray salt, noncePrefix;
    try {
        salt = randomBytes(32);
        noncePrefix = randomBytes(4);
    } catch (...) {
        throw failed();
    }
    // The random source comes from the caller, so its lengths are checked: a wrong one would shift
    // the later fields away from the fixed offsets at which parseHeader reads them.
    if (salt.size() != 32 || noncePrefix.size() != 4) throw failed();

    // The fields start at these offsets: magic 0, container version 8, header length 10, two zero
    // bytes 12, kdfId 14, iterations 15, salt 19, cipherId 51, chunk size 52, nonce prefix 53,
    // schema version 57, check value 59. parseHeader reads by the same numbers, so the two must
    // change together.
    QByteArray header;
    header.reserve(headerLength);
    header.append(magic());
    put16(header, containerVersion);
    put16(header, static_cast<std::uint16_t>(headerLength));
    put16(header, 0);
    header.append(static_cast<char>(kdfId));
    put32(header, parameters.iterations);
    header.append(salt);
    header.append(static_cast<char>(cipherId));
    header.append(static_cast<char>(parameters.chunkSizeLog2));
    header.append(noncePrefix);
    put16(header, static_cast<std::uint16_t>(payloadSchemaVersion));

    State& st = *state_;
    try {
        // At this point the header lacks its check value, and the keys and the check are both
        // computed over it in that state. Appending the check earlier would make them differ from
        // what openingKeys computes.
        Keys keys = deriveKeys(passphrase, salt, parameters.iterations, header, cancel);
        const SecureBytes check =
            BackupCrypto::hmacSha256(keys.keyCheck.data(), BackupCrypto::keyLength, bytesOf(header),
                                     static_cast<std::size_t>(header.size()));
        header.append(reinterpret_cast<const char*>(check.data()), check.size());
        st.content = std::move(keys.content);
        st.gcm.emplace(st.content.data(), BackupCrypto::Gcm::Direction::seal);
        const qsizetype chunkSize = qsizetype(1) << parameters.chunkSizeLog2;
        st.pending = SecureBytes(chunkSize);
        st.sealed = QByteArray(chunkSize + tagLength, Qt::Uninitialized);
    } catch (const BackupCancelled&) {
        // Cancelling stays distinguishable for the caller; other failures become encryptionFailed.
        throw;
    } catch (...) {
        throw failed();
    }
    st.output = std::move(output);
    st.noncePrefix = noncePrefix;
    // The additional data of each chunk is the complete header, check value included, and one flag
    // byte that sealChunk sets. A change to the header thus makes the chunks fail as well.
    st.aad = header;
    st.aad.append('\0');
    // Comes last, so refused parameters or a failed derivation leave the output untouched. The
    // output is called during construction and must be ready by then.
    st.output(header.constData(), static_cast<std::size_t>(header.size()));
}

BackupEnvelope::Sealer::~Sealer() = default;

void BackupEnvelope::Sealer::sealChunk(bool last) {
    State& st = *state_;
    unsigned char nonce[BackupCrypto::nonceLength];
    // Marks the end of the container. If trailing chunks are cut off, the chunk that is now last
    // was sealed with 0 but is opened with 1, and its tag does not match.
    st.aad[headerLength] = last ? '\x01' : '\0';
    // The index moves on before the encryption, so its nonce is not taken again even if seal
    // throws.
    nonceOf(st.noncePrefix, st.index++, nonce);
    auto* out = reinterpret_cast<unsigned char*>(st.sealed.data());
    const auto size = static_cast<std::size_t>(st.used);
    try {
        st.gcm->seal(nonce, bytesOf(st.aad), static_cast<std::size_t>(st.aad.size()), st.pending.data(), size,
                     out, out + size);
    } catch (...) {
        throw BackupError(BackupError::Case::encryptionFailed);
    }
    st.used = 0;
    // Outside the try, so an exception from the output reaches the caller unchanged.
    st.output(st.sealed.constData(), size + tagLength);
}

// Cuts the input into chunks of fixed size however the caller splits it, so the same bytes in one
// call or in many give the same chunks.
void BackupEnvelope::Sealer::write(const char* data, std::size_t size) {
    State& st = *state_;
    assert(!st.finished);
    while (size > 0) {
        // A full chunk is sealed when more bytes arrive, not when it fills, because until then it
        // may be the last one. With chunks of 4096, writing 4096 bytes seals nothing until finish;
        // one byte more seals the first 4096 as a chunk that is not last.
        if (st.used == st.pending.size()) sealChunk(false);
        const std::size_t room = std::min(static_cast<std::size_t>(st.pending.size() - st.used), size);
        std::memcpy(st.pending.data() + st.used, data, room);
        st.used += static_cast<qsizetype>(room);
        data += room;
        size -= room;
    }
}

// Has to be called once after the last write, since without a chunk marked as last the container
// does not open. If nothing was written it seals an empty chunk, which is stored as its tag alone.
void BackupEnvelope::Sealer::finish() {
    assert(!state_->finished);
    sealChunk(true);
    state_->finished = true;
    state_->pending.wipe();
}

QByteArray BackupEnvelope::seal(const QByteArray& payload, const SecretBytes& passphrase,
                                std::int64_t payloadSchemaVersion, Parameters parameters,
                                std::uint32_t minimumIterations, const RandomSource& randomBytes,
                                const std::atomic<bool>* cancel) {
    QByteArray out;
    Sealer sealer(
        passphrase, payloadSchemaVersion, parameters, minimumIterations,
        [&](const char* data, std::size_t size) { out.append(data, static_cast<qsizetype>(size)); },
        randomBytes, cancel);
    const qsizetype chunkSize = qsizetype(1) << parameters.chunkSizeLog2;
    // Rounds up, as the last chunk may be short: with chunks of 4096, 8192 bytes make 2 and 8193
    // make 3. An empty payload still has one chunk. The shift relies on the Sealer constructor
    // having checked the chunk size.
    const qsizetype chunks = payload.isEmpty() ? 1 : (payload.size() + chunkSize - 1) / chunkSize;
    out.reserve(headerLength + payload.size() + tagLength * chunks);
    sealer.write(payload.constData(), static_cast<std::size_t>(payload.size()));
    sealer.finish();
    return out;
}

BackupEnvelope::Header BackupEnvelope::parseHeader(const QByteArray& bytes, std::uint32_t minimumIterations) {
    assert(minimumIterations <= maximumIterations);
    const auto error = [](BackupError::Case c) { return BackupError(c); };
    const QByteArray head = bytes.left(headerLength);
    // Ten bytes cover the magic and the version. The version is judged before the full length, so
    // a container of another version is reported as unsupported even if its header is shorter.
    if (head.size() < 10 || !head.startsWith(magic())) throw error(BackupError::Case::notABackup);
    const std::uint16_t version = be16(head, 8);
    if (version == 0) throw error(BackupError::Case::notABackup);
    if (version != containerVersion) throw error(BackupError::Case::unsupportedEncryption);
    if (head.size() < headerLength || be16(head, 10) != headerLength)
        throw error(BackupError::Case::notABackup);
    // Read ahead of the algorithm fields, so that a payload from a newer schema is reported as
    // such even when its algorithms are also unknown.
    const std::int64_t schema = be16(head, 57);
    if (schema == 0) throw error(BackupError::Case::notABackup);
    if (schema > newestPayloadSchemaVersion) throw BackupError::unsupportedFutureVersion(schema);
    const auto byte = [&](qsizetype offset) { return static_cast<std::uint8_t>(head[offset]); };
    if (byte(12) != 0 || byte(13) != 0 || byte(14) != kdfId || byte(51) != cipherId)
        throw error(BackupError::Case::unsupportedEncryption);
    // Bounds the derivation work that a header can ask for, before any of it is done.
    const std::uint32_t iterations = be32(head, 15);
    if (iterations < minimumIterations || iterations > maximumIterations)
        throw error(BackupError::Case::unsupportedEncryption);
    const std::uint8_t chunkLog2 = byte(52);
    if (chunkLog2 < smallestChunkLog2 || chunkLog2 > largestChunkLog2)
        throw error(BackupError::Case::unsupportedEncryption);
    // Slices by the offsets at which the Sealer wrote. The check value is just carried along here;
    // openingKeys compares it.
    return Header{head, iterations, head.mid(19, 32), chunkLog2, head.mid(53, 4), schema, head.mid(59, 32)};
}

BackupEnvelope::Sealed BackupEnvelope::inspect(const QByteArray& bytes, const BackupLimits& limits,
                                               std::uint32_t minimumIterations) {
    // The overload below works from the start and the length alone and leaves the container empty.
    // open needs the bytes, so they are added here.
    Sealed sealed = inspect(bytes, bytes.size(), limits, minimumIterations);
    sealed.container = bytes;
    return sealed;
}

BackupEnvelope::Sealed BackupEnvelope::inspect(const QByteArray& start, std::int64_t length,
                                               const BackupLimits& limits, std::uint32_t minimumIterations) {
    Header header = parseHeader(start, minimumIterations);
    if (length < headerLength + tagLength) throw BackupError(BackupError::Case::notABackup);
    const std::int64_t stride = (std::int64_t(1) << header.chunkSizeLog2) + tagLength;
    // The 1 taken off keeps a full final chunk from being counted as full and followed by an empty
    // one. With chunks of 4096 the stride is 4112; 8224 bytes after the header give 8223 / 4112 =
    // 1 full chunk and a last one of 4112, so 2 chunks and a payload of 8192.
    const std::int64_t full = (length - headerLength - 1) / stride;
    const std::int64_t last = length - headerLength - full * stride;
    // The last chunk must at least hold its tag: 4120 bytes after the header leave 8 for it at a
    // stride of 4112 and are refused.
    if (last < tagLength) throw BackupError(BackupError::Case::notABackup);
    const std::int64_t chunks = full + 1;
    const std::int64_t payload = length - headerLength - tagLength * chunks;
    // Worked out from lengths alone, so an oversized file is turned away before any key is
    // derived.
    if (payload > limits.maxFileBytes) throw BackupError(BackupError::Case::tooLarge);
    return Sealed{std::move(header), QByteArray(), chunks, payload};
}

namespace {

// The payload's key, once the header's key check shows the passphrase is the one it was sealed with.
Keys openingKeys(const BackupEnvelope::Header& header, const SecretBytes& passphrase,
                 std::uint32_t minimumIterations, const std::atomic<bool>* cancel) {
    assert(minimumIterations <= BackupEnvelope::maximumIterations);
    // Checked again because the header may have been parsed with a different minimum than the one
    // given here.
    if (header.iterations < minimumIterations || header.iterations > BackupEnvelope::maximumIterations)
        throw BackupError(BackupError::Case::unsupportedEncryption);
    // The Sealer refuses an empty passphrase, so no container it wrote can match one.
    if (passphrase.length() == 0) throw BackupError(BackupError::Case::wrongPassphrase);

    Keys keys;
    SecureBytes check;
    const QByteArray prefix = header.prefix();
    try {
        keys = deriveKeys(passphrase, header.salt, header.iterations, prefix, cancel);
        check = BackupCrypto::hmacSha256(keys.keyCheck.data(), BackupCrypto::keyLength, bytesOf(prefix),
                                         static_cast<std::size_t>(prefix.size()));
    } catch (const BackupCancelled&) {
        throw;
    } catch (...) {
        throw BackupError(BackupError::Case::wrongPassphrase);
    }
    // The size is tested first because the comparison reads 32 bytes. CRYPTO_memcmp takes the same
    // time wherever the bytes differ.
    if (header.keyCheck.size() != 32 || CRYPTO_memcmp(check.data(), header.keyCheck.constData(), 32) != 0)
        throw BackupError(BackupError::Case::wrongPassphrase);
    return keys;
}

// Up to `most` bytes, fewer only at the end of what `read` gives.
std::size_t readUpTo(const BackupEnvelope::Read& read, char* into, std::size_t most) {
    // A read may give fewer bytes than asked for, so it is repeated until the buffer is full or it
    // returns 0, which counts as the end.
    std::size_t got = 0;
    while (got < most) {
        const std::size_t n = read(into + got, most - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

struct BackupEnvelope::Opener::State {
    Read read;
    BackupLimits limits;
    Header header;
    std::optional<BackupCrypto::Gcm> gcm;
    QByteArray current, next;  // a stored chunk and its tag, and the one after it
    SecureBytes opened;
    QByteArray aad;
    // The number of bytes held in current, tag included.
    std::size_t stored = 0;
    std::uint64_t index = 0;
    // Running total of payload bytes, since a stream's length is not known in advance.
    std::int64_t payload = 0;
    bool ended = false;
};

BackupEnvelope::Opener::Opener(Read read, const SecretBytes& passphrase, const BackupLimits& limits,
                               std::uint32_t minimumIterations, const std::atomic<bool>* cancel)
    : state_(std::make_unique<State>()) {
    State& st = *state_;
    st.read = std::move(read);
    st.limits = limits;
    QByteArray head(headerLength, Qt::Uninitialized);
    // Cut to what was read, so that parseHeader sees a short start as short and refuses it.
    head.resize(static_cast<qsizetype>(readUpTo(st.read, head.data(), headerLength)));
    st.header = parseHeader(head, minimumIterations);
    const Keys keys = openingKeys(st.header, passphrase, minimumIterations, cancel);

    const qsizetype stride = (qsizetype(1) << st.header.chunkSizeLog2) + tagLength;
    st.current = QByteArray(stride, Qt::Uninitialized);
    st.next = QByteArray(stride, Qt::Uninitialized);
    st.opened = SecureBytes(stride - tagLength);
    st.aad = st.header.bytes;
    st.aad.append('\0');
    st.gcm.emplace(keys.content.data(), BackupCrypto::Gcm::Direction::open);
    // The first chunk is read here, so that next finds current filled each time it is called. An
    // empty payload still has a tag, so fewer than 16 bytes means no container.
    st.stored = readUpTo(st.read, st.current.data(), static_cast<std::size_t>(stride));
    if (st.stored < static_cast<std::size_t>(tagLength)) throw BackupError(BackupError::Case::notABackup);
}

BackupEnvelope::Opener::~Opener() = default;

const BackupEnvelope::Header& BackupEnvelope::Opener::header() const {
    return state_->header;
}

// Opens the chunk already held in current and reads one ahead, since whether a chunk is last must
// be known before it can be opened.
bool BackupEnvelope::Opener::next(const char*& data, std::size_t& size) {
    State& st = *state_;
    if (st.ended) return false;
    const auto stride = static_cast<std::size_t>(st.current.size());
    std::size_t following = 0;
    // A chunk shorter than the stride can only be the end, so nothing more is read. A full one may
    // also be the last, and then this read gives 0.
    if (st.stored == stride) following = readUpTo(st.read, st.next.data(), stride);
    const bool isLast = following == 0;
    // A last chunk too short for its tag is no container, as inspect tells.
    if (!isLast && following < static_cast<std::size_t>(tagLength))
        throw BackupError(BackupError::Case::notABackup);
    // Cannot go below 0: the constructor checked the first chunk for at least a tag, and the check
    // above does so for each later one before it becomes current.
    size = st.stored - tagLength;
    st.payload += static_cast<std::int64_t>(size);
    // Tested before the chunk is decrypted, so a stream over the limit stops without its excess
    // being opened.
    if (st.payload > st.limits.maxFileBytes) throw BackupError(BackupError::Case::tooLarge);
    st.aad[headerLength] = isLast ? '\x01' : '\0';
    unsigned char nonce[BackupCrypto::nonceLength];
    nonceOf(st.header.noncePrefix, st.index++, nonce);
    if (!st.gcm->open(nonce, bytesOf(st.aad), static_cast<std::size_t>(st.aad.size()), bytesOf(st.current),
                      size, bytesOf(st.current) + size, st.opened.data()))
        throw BackupError(BackupError::Case::encryptedFileDamaged);
    // Set only after the tag has matched. It points into the buffer that the next call overwrites,
    // so the caller must be done with the bytes before calling again.
    data = reinterpret_cast<const char*>(st.opened.data());
    st.ended = isLast;
    // Makes the chunk read ahead the current one without copying. Both buffers are one stride
    // long, so the stride taken from current's size stays right.
    std::swap(st.current, st.next);
    st.stored = following;
    return true;
}

void BackupEnvelope::openStream(const Read& read, const SecretBytes& passphrase, const BackupLimits& limits,
                                std::uint32_t minimumIterations, const Output& write,
                                const std::atomic<bool>* cancel) {
    // Each chunk is passed on as soon as its own tag matches, before the later ones are checked.
    // If this throws, write may already have received the beginning of the payload, which is then
    // incomplete.
    Opener opener(read, passphrase, limits, minimumIterations, cancel);
    const char* data = nullptr;
    std::size_t size = 0;
    while (opener.next(data, size)) write(data, size);
}

// Gives the whole payload or throws, unlike openStream. The Sealed must come from the inspect
// overload that keeps the container.
SecureBytes BackupEnvelope::open(const Sealed& sealed, const SecretBytes& passphrase,
                                 std::uint32_t minimumIterations, const std::atomic<bool>* cancel) {
    const Header& header = sealed.header;
    const Keys keys = openingKeys(header, passphrase, minimumIterations, cancel);

    const QByteArray& container = sealed.container;
    const std::int64_t stride = (std::int64_t(1) << header.chunkSizeLog2) + tagLength;
    SecureBytes out(static_cast<qsizetype>(sealed.payloadLength));
    QByteArray aad = header.bytes;
    aad.append('\0');
    const auto damaged = [] { return BackupError(BackupError::Case::encryptedFileDamaged); };
    try {
        BackupCrypto::Gcm gcm(keys.content.data(), BackupCrypto::Gcm::Direction::open);
        unsigned char nonce[BackupCrypto::nonceLength];
        std::int64_t written = 0;
        for (std::int64_t i = 0; i < sealed.chunkCount; ++i) {
            const std::int64_t start = headerLength + i * stride;
            const bool isLast = i == sealed.chunkCount - 1;
            // The last chunk runs to the end of the container; the others are one stride long,
            // clipped so that no range reaches past the end.
            const std::int64_t end =
                isLast ? container.size() : std::min<std::int64_t>(start + stride, container.size());
            const std::int64_t stored = end - start;
            if (stored < tagLength) throw damaged();
            const std::int64_t size = stored - tagLength;
            // Keeps the decryption inside the output buffer if the recorded payload length does
            // not agree with the container.
            if (written + size > out.size()) throw damaged();
            aad[headerLength] = isLast ? '\x01' : '\0';
            nonceOf(header.noncePrefix, static_cast<std::uint64_t>(i), nonce);
            if (!gcm.open(nonce, bytesOf(aad), static_cast<std::size_t>(aad.size()),
                          bytesOf(container) + start, static_cast<std::size_t>(size),
                          bytesOf(container) + start + size, out.data() + written))
                throw damaged();
            written += size;
        }
        // The opposite case: the chunks gave fewer bytes than recorded, and part of the buffer was
        // not filled.
        if (written != out.size()) throw damaged();
    } catch (const BackupError&) {
        // Chunks before the failing one are already decrypted in the buffer, so it is wiped before
        // the error goes on.
        out.wipe();
        throw;
    } catch (...) {
        out.wipe();
        throw damaged();
    }
    return out;
}

}  // namespace vantel
