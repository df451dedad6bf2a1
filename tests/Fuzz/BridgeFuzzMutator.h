// Deterministic mutations of one request: the same seed gives the same inputs on every
// machine (std::mt19937_64 and our own range arithmetic, no library distributions).
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <random>

namespace vantel::fuzz {

class Mutator {
public:
    Mutator(std::uint64_t seed, QList<QByteArray> corpus, QList<QByteArray> dictionary);

    // A corpus entry changed by one to eight stacked mutations; the inputs never grow
    // past maxSize.
    QByteArray next();
    // Cut points for reading `size` bytes in pieces, in increasing order.
    QList<qsizetype> splits(qsizetype size);
    // A number below `bound` (bound > 0).
    std::uint64_t below(std::uint64_t bound) { return random_() % bound; }

    static constexpr qsizetype maxSize = 200 * 1024;

private:
    void mutate(QByteArray& bytes);
    void fixContentLength(QByteArray& bytes);
    qsizetype runLength();
    qsizetype position(const QByteArray& bytes) { return static_cast<qsizetype>(below(bytes.size() + 1)); }

    std::mt19937_64 random_;
    QList<QByteArray> corpus_;
    QList<QByteArray> dictionary_;
};

}  // namespace vantel::fuzz
