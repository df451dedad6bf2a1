// Everything that can be asked which message is selected. observe() never throws:
// every failure is a MailAccess case. Called from the GUI thread.
#pragma once

#include "Mail/MailObservation.h"

#include <QCoroTask>

namespace vantel {

class SelectionSource {
public:
    virtual ~SelectionSource() = default;
    // With includeContent the source also tries to fill contentLength.
    virtual QCoro::Task<MailObservation> observe(bool includeContent) = 0;
    // A fresh answer is wanted at once: a source holding back asks the client next time.
    virtual void nudge() {}
};

}  // namespace vantel
