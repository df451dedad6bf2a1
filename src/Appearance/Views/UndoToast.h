// The notice of a delete that can still be undone: the message and an "Undo" button on
// a capsule, 16 pixels above the bottom of its host. Takes no space while nothing
// waits. Hosts either lay it out themselves or call attachToBottom() to float it over
// their content, centred at the bottom. It fades in when a delete starts to wait and
// fades out when it ends, at once under reduced motion.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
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
    // Still on screen while it fades out.
    bool isFadingOut() const;

    static constexpr int fadeMilliseconds = 180;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void fade(bool in);
    QRectF capsuleRect() const;

    PendingDelete& deletes_;
    KitLabel* label_;
    QPushButton* undo_;
    bool floating_ = false;
    QPointer<QPropertyAnimation> fade_;
    bool fadingOut_ = false;
};

}  // namespace vantel
