// What is selected on a Home email list page or on Today: an email row (by its row key),
// a tracker item row, or an open to-do row. Equal when the case and every field are;
// hashed by the case number, then the fields in order.
#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <variant>

namespace vantel {

struct TodayPick {
    struct Email {
        QString key;
        bool operator==(const Email&) const = default;
    };
    struct Item {
        QString section;
        QUuid tracker;
        QUuid id;
        bool operator==(const Item&) const = default;
    };
    struct Task {
        QString key;
        bool operator==(const Task&) const = default;
    };

    std::variant<Email, Item, Task> value;

    static TodayPick email(QString key) { return {Email{std::move(key)}}; }
    static TodayPick item(QString section, QUuid tracker, QUuid id) {
        return {Item{std::move(section), tracker, id}};
    }
    static TodayPick task(QString key) { return {Task{std::move(key)}}; }

    // The row key of an email pick, else none.
    const QString* emailKey() const {
        const auto* pick = std::get_if<Email>(&value);
        return pick ? &pick->key : nullptr;
    }

    bool operator==(const TodayPick&) const = default;
};

// "title|UPPER-UUID": the row key of an email in the list titled `title` (empty for none).
QString emailRowKey(const QString& title, const QUuid& id);

size_t qHash(const TodayPick& pick, size_t seed = 0);

}  // namespace vantel
