// A stage as a small capsule label: accent ink on a faint accent fill, or secondary ink
// when muted (closed-out stages). Also the stage an item is shown at and its chip words.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/DisplayStage.h"

#include <QWidget>

class QPainter;

namespace vantel {

class InternshipsModel;

class StageChip : public QWidget {
    Q_OBJECT
public:
    StageChip(const QString& title, bool muted, QWidget* parent = nullptr);

    // The chip of an item now: no reply after 30 quiet days at applied (muted), else its
    // stage, muted only when rejected.
    static StageChip* forItem(const InternshipsModel& model, const ApplicationSummary& item,
                              QWidget* parent = nullptr);
    static DisplayStage displayStage(const InternshipsModel& model, const ApplicationSummary& item);

    QString title() const { return title_; }
    bool isMuted() const { return muted_; }
    void set(const QString& title, bool muted);
    QColor ink() const;

    // The capsule at `rect` in the painter's font: `ink` on its faint fill.
    static void paint(QPainter& painter, const QRect& rect, const QString& title, const QColor& ink);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString title_;
    bool muted_;
};

}  // namespace vantel
