// The field values typed on the tracker page and not yet stored, per item and field.
// Owned by the page, so a draft outlives an item switch and the section itself: a save's
// result settles its own draft (stored: gone; refused: kept and marked), and back on
// the item the kept draft shows again with its hint. Main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class FieldDrafts : public QObject {
    Q_OBJECT
public:
    struct Draft {
        QString text;
        bool refused = false;  // its last save was refused and it was not edited since
        bool saving = false;   // a save of this text is under way
        bool operator==(const Draft&) const = default;
    };

    using QObject::QObject;

    std::optional<Draft> draft(const QUuid& item, const QUuid& field) const;
    // Every edit: the text, no longer marked refused.
    void edit(const QUuid& item, const QUuid& field, const QString& text);
    // A save of the draft's present text has started.
    void sending(const QUuid& item, const QUuid& field);
    // The result of saving `sent`. A draft edited since the save started is left alone.
    void settle(const QUuid& item, const QUuid& field, const QString& sent, bool stored);
    bool isEmpty() const { return drafts_.isEmpty(); }

Q_SIGNALS:
    void changed(const QUuid& item, const QUuid& field);

private:
    QHash<QPair<QUuid, QUuid>, Draft> drafts_;
};

}  // namespace vantel
