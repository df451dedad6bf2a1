// The editing key a list page shares with its email lists: the row key of the email whose
// panel is open, or none. Storing a row's key opens that row's panel; closing the panel
// clears the key only while it still names that row. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vantel {

class EditingKey final : public QObject {
    Q_OBJECT
public:
    explicit EditingKey(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& value() const { return value_; }
    void set(std::optional<QString> key) {
        if (key == value_) return;
        value_ = std::move(key);
        Q_EMIT changed();
    }
    // The panel of `key` closed: the key goes unless another row's was stored meanwhile.
    void closed(const QString& key) {
        if (value_ == key) set(std::nullopt);
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> value_;
};

}  // namespace vantel
