// The desktop's appearance settings as the theme reads them; changed() is emitted on
// the object's thread whenever current() gives a different answer.
#pragma once

#include "Platform/DesktopAppearance.h"

#include <QObject>

namespace vantel {

class DesktopAppearanceReading : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual DesktopAppearance current() const = 0;

Q_SIGNALS:
    void changed();
};

}  // namespace vantel
