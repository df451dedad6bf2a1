// One row of a tracker's item list: the item's name above its stage chip, deadline,
// quiet days and checklist progress. The company is not repeated (the group header
// above shows it). Read-only; built anew whenever the list redraws.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QWidget>

class QLabel;

namespace vantel {

class DeadlineText;
class InternshipsModel;
class ItemProgressText;
class QuietText;
class StageChip;

class ApplicationRow : public QWidget {
    Q_OBJECT
public:
    ApplicationRow(const InternshipsModel& model, const ApplicationSummary& application,
                   QWidget* parent = nullptr);

    // What a screen reader reads for the whole row: its parts' labels, joined.
    QString spokenText() const;

    QLabel* roleLabel() const { return role_; }
    StageChip* stageChip() const { return chip_; }
    DeadlineText* deadlineText() const { return deadline_; }
    QuietText* quietText() const { return quiet_; }
    ItemProgressText* progressText() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString roleText_;
    QLabel* role_;
    StageChip* chip_;
    DeadlineText* deadline_;
    QuietText* quiet_;
    ItemProgressText* progress_;
};

}  // namespace vantel
