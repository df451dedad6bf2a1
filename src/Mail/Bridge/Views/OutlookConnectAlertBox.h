// The Outlook connect alert as a modal message box. "Not Now" is the default button
// (Return) and what Escape answers; only "Connect" connects. GUI thread.
#pragma once

#include "Mail/Bridge/OutlookConnectAlert.h"

namespace vantel {

class OutlookConnectAlertBox final : public OutlookConnectAlert::Presenter {
public:
    bool askToConnect(const QString& message, const QString& informativeText) override;
    void showFailure(const QString& message) override;
};

}  // namespace vantel
