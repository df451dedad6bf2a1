// The outcome of saving a job by company, role and link.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct SaveJobResult {
    enum class Case { saved, alreadyTracked, unnamed };

    Case which = Case::unnamed;
    QUuid id;              // saved: the item
    bool linkKept = true;  // saved: false when a link was given but no checklist line came of it
    QString stage;         // alreadyTracked: the display name of the item's stage

    static SaveJobResult saved(const QUuid& id, bool linkKept) { return {Case::saved, id, linkKept, {}}; }
    static SaveJobResult alreadyTracked(const QString& stage) {
        return {Case::alreadyTracked, {}, true, stage};
    }
    static SaveJobResult unnamed() { return {}; }

    bool operator==(const SaveJobResult&) const = default;
};

}  // namespace vantel
