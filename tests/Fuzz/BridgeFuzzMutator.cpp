#include "BridgeFuzzMutator.h"

#include <algorithm>
#include <iterator>

namespace vantel::fuzz {

namespace {

// Run lengths around the limits of the reader: the header block, Beast's field limits
// and the body.
constexpr qsizetype shortRuns[] = {1, 2, 3, 7, 64, 255, 1024, 4096, 8185, 8188, 8192, 8193};
constexpr qsizetype longRuns[] = {32768, 65533, 65534, 65535, 65536, 70000, 163840};

}  // namespace

Mutator::Mutator(std::uint64_t seed, QList<QByteArray> corpus, QList<QByteArray> dictionary)
    : random_(seed), corpus_(std::move(corpus)), dictionary_(std::move(dictionary)) {}

QByteArray Mutator::next() {
    QByteArray bytes = corpus_[static_cast<qsizetype>(below(static_cast<std::uint64_t>(corpus_.size())))];
    // Mostly a few changes, so most inputs still reach a route; sometimes many.
    const int count = 1 + static_cast<int>(below(4) ? below(3) : below(8));
    for (int i = 0; i < count; ++i) mutate(bytes);
    // Mostly the framing is made right again, so mutated bodies reach the routes.
    if (below(4) != 0) fixContentLength(bytes);
    if (bytes.size() > maxSize) bytes.truncate(maxSize);
    return bytes;
}

// One run in eight is past Beast's own field limits; those are the slow ones.
qsizetype Mutator::runLength() {
    if (below(8) == 0) return longRuns[below(std::size(longRuns))];
    return shortRuns[below(std::size(shortRuns))];
}

void Mutator::mutate(QByteArray& bytes) {
    switch (below(11)) {
        case 0:  // flip a bit
            if (!bytes.isEmpty()) {
                const qsizetype at = static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size())));
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
            }
            break;
        case 1:  // set a byte
            if (!bytes.isEmpty()) {
                static const char interesting[] = {'\0', '\r',   '\n',   ' ',    ':',    ',', '"', '{',
                                                   '}',  '\x7f', '\x80', '\xc0', '\xff', '0', '9', '-'};
                const qsizetype at = static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size())));
                bytes[at] = below(2) ? interesting[below(sizeof interesting)] : static_cast<char>(below(256));
            }
            break;
        case 2: {  // erase a range
            const qsizetype from = position(bytes);
            bytes.remove(from,
                         static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size() - from) + 1)));
            break;
        }
        case 3: {  // insert random bytes
            QByteArray inserted(static_cast<qsizetype>(1 + below(16)), '\0');
            for (char& c : inserted) c = static_cast<char>(below(256));
            bytes.insert(position(bytes), inserted);
            break;
        }
        case 4:  // a dictionary token
            bytes.insert(
                position(bytes),
                dictionary_[static_cast<qsizetype>(below(static_cast<std::uint64_t>(dictionary_.size())))]);
            break;
        case 5: {  // a long run of one byte
            const char fill = below(2) ? 'a' : static_cast<char>(below(256));
            bytes.insert(position(bytes), QByteArray(runLength(), fill));
            break;
        }
        case 6: {  // repeat a piece many times
            if (bytes.isEmpty()) break;
            const qsizetype from = static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size())));
            const QByteArray piece = bytes.mid(from, static_cast<qsizetype>(1 + below(64)));
            const qsizetype times = runLength() / piece.size() + 1;
            bytes.insert(from, piece.repeated(std::min<qsizetype>(times, maxSize / piece.size())));
            break;
        }
        case 7: {  // splice in part of another seed
            const QByteArray& other =
                corpus_[static_cast<qsizetype>(below(static_cast<std::uint64_t>(corpus_.size())))];
            const qsizetype from = position(other);
            const QByteArray piece = other.mid(
                from, static_cast<qsizetype>(below(static_cast<std::uint64_t>(other.size() - from) + 1)));
            const qsizetype at = position(bytes);
            bytes.replace(
                at, static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size() - at) + 1)), piece);
            break;
        }
        case 8: {                                            // swap a number for an edge value
            QList<std::pair<qsizetype, qsizetype>> numbers;  // start, length
            const char* data = bytes.constData();
            for (qsizetype i = 0; i < bytes.size() && numbers.size() < 64; ++i) {
                if (data[i] < '0' || data[i] > '9') continue;
                qsizetype end = i;
                while (end < bytes.size() && data[end] >= '0' && data[end] <= '9') ++end;
                numbers.append({i, end - i});
                i = end;
            }
            if (numbers.isEmpty()) break;
            const auto [start, length] =
                numbers[static_cast<qsizetype>(below(static_cast<std::uint64_t>(numbers.size())))];
            static const QByteArray edges[] = {"0",
                                               "-1",
                                               "1e400",
                                               "9223372036854775808",
                                               "18446744073709551616",
                                               "-9223372036854775809",
                                               "2147483648",
                                               "1.5",
                                               "99999999999999999999"};
            bytes.replace(start, length, edges[below(std::size(edges))]);
            break;
        }
        case 9: {  // duplicate a line
            const qsizetype start = bytes.indexOf("\r\n");
            if (start < 0) break;
            const qsizetype end = bytes.indexOf("\r\n", start + 2);
            if (end < 0) break;
            bytes.insert(start, bytes.mid(start, end - start));
            break;
        }
        default: {  // cut the end off
            if (!bytes.isEmpty())
                bytes.truncate(static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size()))));
            break;
        }
    }
    if (bytes.size() > maxSize) bytes.truncate(maxSize);
}

// Sets the first Content-Length to the number of bytes after the blank line.
void Mutator::fixContentLength(QByteArray& bytes) {
    const qsizetype blank = bytes.indexOf("\r\n\r\n");
    if (blank < 0) return;
    const qsizetype field = bytes.left(blank).indexOf("Content-Length:");
    if (field < 0) return;
    const qsizetype lineEnd = bytes.indexOf("\r\n", field);
    // The body is what follows the blank line; changing a header line leaves it as it is.
    bytes.replace(field, lineEnd - field, "Content-Length: " + QByteArray::number(bytes.size() - blank - 4));
}

QList<qsizetype> Mutator::splits(qsizetype size) {
    QList<qsizetype> cuts;
    const int pieces = static_cast<int>(below(6));
    for (int i = 0; i < pieces && size > 1; ++i)
        cuts << 1 + static_cast<qsizetype>(below(static_cast<std::uint64_t>(size - 1)));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

}  // namespace vantel::fuzz
