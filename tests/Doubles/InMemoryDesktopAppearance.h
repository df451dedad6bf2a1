// A desktop whose appearance the test sets.
#pragma once

#include "Platform/DesktopAppearanceReading.h"

namespace vantel {

// Holds one appearance and emits changed() only when set() brings a different one. The new value
// is stored before the signal, so a slot that calls current() already reads it.
class InMemoryDesktopAppearance final : public DesktopAppearanceReading {
    Q_OBJECT

public:
    explicit InMemoryDesktopAppearance(DesktopAppearance initial = {}, QObject* parent = nullptr)
        : DesktopAppearanceReading(parent), appearance_(initial) {}

    DesktopAppearance current() const override { return appearance_; }

    void set(DesktopAppearance appearance) {
        if (appearance == appearance_) return;
        appearance_ = appearance;
        Q_EMIT changed();
    }

private:
    DesktopAppearance appearance_;
};

}  // namespace vantel
