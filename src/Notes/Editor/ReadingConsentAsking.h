// What the note window needs of the tracker filer: whether it wants the user's reading
// consent for the shown email now, and where the answer goes.
#pragma once

#include <QObject>

namespace vantel {

class ReadingConsentAsking : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool wantsPermission() const = 0;
    // Stores the answer while the consent is still unasked, stops wanting permission
    // and, when allowed, reads and files the shown email.
    virtual void answerPermission(bool allow) = 0;

Q_SIGNALS:
    void wantsPermissionChanged();
};

}  // namespace vantel
