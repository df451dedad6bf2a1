// A store of named secrets. An item is found by its name alone within one store;
// every store keeps its items apart from every other store's. A store may keep a label
// with each item, the name a keyring manager shows for it. Implementations may be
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
    // any other failure (an item that exists but stays locked is such a failure).
    virtual std::optional<QByteArray> read(const QString& account) const = 0;
    // Replaces or creates the item. Throws KeychainError.
    virtual void write(const QByteArray& bytes, const QString& account) = 0;
    // The same under `label`; a store without labels ignores it.
    virtual void write(const QByteArray& bytes, const QString& account, const QString& label) {
        static_cast<void>(label);
        write(bytes, account);
    }
    // Removes the item; a missing item is no failure. Throws KeychainError.
    virtual void remove(const QString& account) = 0;
    // The item's label; nothing when there is no such item or the store keeps no labels.
    // Throws KeychainError.
    virtual std::optional<QString> label(const QString& account) const {
        static_cast<void>(account);
        return std::nullopt;
    }
    // Gives an existing item another label, its secret left alone. Throws KeychainError.
    virtual void setLabel(const QString& account, const QString& label) {
        static_cast<void>(account);
        static_cast<void>(label);
    }
};

}  // namespace vantel
