// The two alerts of a held quit: the unsaved-note question and a sentence explaining why
// the application stayed open. The system form shows message boxes; tests answer.
#pragma once

#include "Notes/Editor/QuitGuard.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace vantel {

class QuitAlerts {
public:
    virtual ~QuitAlerts() = default;
    virtual QCoro::Task<QuitGuard::Choice> askUser(bool canSave, std::optional<QString> subject) = 0;
    virtual QCoro::Task<void> inform(QString message, QString informative) = 0;
};

// Application-modal message boxes, awaited without a nested event loop. The question's
// buttons and texts are QuitAlertContent's; closing it any other way is Cancel.
class SystemQuitAlerts final : public QuitAlerts {
public:
    QCoro::Task<QuitGuard::Choice> askUser(bool canSave, std::optional<QString> subject) override;
    QCoro::Task<void> inform(QString message, QString informative) override;
};

}  // namespace vantel
