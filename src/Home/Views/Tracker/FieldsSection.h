// The custom field values of the shown item: one box per field of the tracker, saved on
// Return, when the box loses focus, when the page shows another item and when the
// section goes. Typed text lives in the page's FieldDrafts until the model stores it, so
// nothing typed is lost on a switch or a refusal: a refused value keeps its text and
// shows its kind's hint, announced when the item is on screen; a refusal the user could
// not see raises the model's actionFailed instead.
#pragma once

#include "Notes/Organizer/TrackerField.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantel {

class Announcer;
class FieldDrafts;
class InternshipsModel;
class KitLabel;

class FieldsSection : public QWidget {
    Q_OBJECT
public:
    FieldsSection(InternshipsModel& model, FieldDrafts& drafts, Announcer& announcer, const QUuid& item,
                  QWidget* parent = nullptr);
    ~FieldsSection() override;

    QUuid item() const { return item_; }
    // Saves the drafts of the item shown so far, then shows `item`.
    void setItem(const QUuid& item);

    QLineEdit* box(const QUuid& field) const;
    KitLabel* hint(const QUuid& field) const;  // hidden unless the field's value was refused
    QLabel* currency(const QUuid& field) const;
    void save(const QUuid& field);  // Return in the field's box

    // A save's result for this section while it shows `item`.
    void saved(const QUuid& item, const TrackerField& field, bool stored);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        TrackerField field;
        QLineEdit* box = nullptr;
        KitLabel* hint = nullptr;
        QLabel* currency = nullptr;
    };

    void rebuild();
    void showValues();
    QString shownText(const TrackerField& field) const;
    void saveTo(const TrackerField& field, const QUuid& item);
    void savePending(const QUuid& item);

    InternshipsModel& model_;
    QPointer<FieldDrafts> drafts_;
    Announcer& announcer_;
    QUuid item_;
    QVBoxLayout* rows_;
    std::vector<Row> shown_;
    QWidget* rowsHost_ = nullptr;
};

}  // namespace vantel
