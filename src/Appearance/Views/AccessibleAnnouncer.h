// The desktop side of announcements. Qt offers no announcement call, so the text goes
// to a live label: an invisible label in the host window whose name changes to the
// text, with the name-change and alert events sent to the accessibility bridge, which
// screen readers that follow live labels speak. Priority has no desktop counterpart.
// Without a host window nothing is posted. Main thread only.
#pragma once

#include "Appearance/Announcements/Announcer.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace vantel {

class AccessibleAnnouncer final : public Announcer {
public:
    AccessibleAnnouncer() = default;
    // The window the live label lives in; the announcer follows it to its end.
    void setHost(QWidget* window);
    QString lastText() const;

protected:
    void deliver(const Announcement& announcement) override;

private:
    QPointer<QLabel> label_;
};

}  // namespace vantel
