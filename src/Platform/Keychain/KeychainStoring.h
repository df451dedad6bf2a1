// A store of named secrets. An item is found by its name alone within one store;
// every store keeps its items apart from every other store's. Implementations may be
// called from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

class KeychainStoring {
public:
    virtual ~KeychainStoring() = default;
    // The item's bytes, or nothing when there is no such item. Throws KeychainError on
    // any other failure.
    virtual std::optional<QByteArray> read(const QString& account) const = 0;
    // Replaces or creates the item. Throws KeychainError.
    virtual void write(const QByteArray& bytes, const QString& account) = 0;
    // Removes the item; a missing item is no failure. Throws KeychainError.
    virtual void remove(const QString& account) = 0;
};

}  // namespace vantel
