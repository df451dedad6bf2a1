// The notice of a delete that can still be undone: the message and an "Undo" button on
// a capsule, 16 pixels above the bottom of its host. Takes no space while nothing
// waits. Hosts either lay it out themselves or call attachToBottom() to float it over
// their content, centred at the bottom.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vantel {

class PendingDelete;
class KitLabel;

class UndoToast : public QWidget {
    Q_OBJECT
public:
    explicit UndoToast(PendingDelete& deletes, QWidget* parent = nullptr);

    // Floats the toast over `host` (its new parent), centred at the bottom edge.
    void attachToBottom(QWidget* host);

    QString message() const;
    QPushButton* undoButton() const { return undo_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    QRectF capsuleRect() const;

    PendingDelete& deletes_;
    KitLabel* label_;
    QPushButton* undo_;
    bool floating_ = false;
};

}  // namespace vantel
