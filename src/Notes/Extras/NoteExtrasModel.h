// What goes with the shown note besides its text. For now: its earlier versions, loaded
// when the history sheet asks, and the keeping of the stored text as a version before a
// restore replaces it. The environment builds one for the life of the process; the note
// window tells it which email it shows.
//
// Main thread only; the note store's work is awaited. Without a store every list stays
// empty. A load that ends after another email was shown changes nothing.
#pragma once

#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/NoteVersion.h"

#include <QObject>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace vantel {

class NoteExtrasServing;

class NoteExtrasModel final : public QObject {
    Q_OBJECT

public:
    explicit NoteExtrasModel(NoteExtrasServing* notes, QObject* parent = nullptr);

    const std::optional<ResolvedIdentity>& identity() const { return identity_; }
    // Newest first; empty until loadVersions() and after every show().
    const std::vector<NoteVersion>& versions() const { return versions_; }

    void show(const std::optional<ResolvedIdentity>& identity);
    QCoro::Task<void> loadVersions();
    // Keeps the shown note's stored text as a version whatever the interval rule, so a
    // restore never loses text saved since the last version. False when nothing was kept.
    QCoro::Task<bool> keepStoredText();

Q_SIGNALS:
    void versionsChanged();

private:
    void setVersions(std::vector<NoteVersion> versions);

    NoteExtrasServing* notes_;
    std::optional<ResolvedIdentity> identity_;
    std::vector<NoteVersion> versions_;
};

}  // namespace vantel
