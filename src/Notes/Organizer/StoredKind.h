// The thirteen kinds of data the notes database keeps, in the order the stored-data page
// lists them. Each has a title and an explanation for that page, the query that counts it
// and the statements that delete it (notes alone are deleted by the note store).
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantel {

enum class StoredKind {
    notes,
    noteHistory,
    attachments,
    emails,
    recentlyViewed,
    tags,
    followUps,
    personCards,
    companySummaries,
    collections,
    savedViews,
    templates,
    tracker,
};

namespace StoredKinds {

inline constexpr std::array<StoredKind, 13> allCases{
    StoredKind::notes,       StoredKind::noteHistory,    StoredKind::attachments,
    StoredKind::emails,      StoredKind::recentlyViewed, StoredKind::tags,
    StoredKind::followUps,   StoredKind::personCards,    StoredKind::companySummaries,
    StoredKind::collections, StoredKind::savedViews,     StoredKind::templates,
    StoredKind::tracker,
};

// The case name, and the kind of exactly such a name.
QString rawValue(StoredKind kind);
std::optional<StoredKind> fromRawValue(const QString& raw);

QString title(StoredKind kind);
QString explanation(StoredKind kind);
QString countSQL(StoredKind kind);
QStringList deleteSQL(StoredKind kind);

// Removes every email reference no note uses; the schema's keep rule spares the ones
// anything else still uses.
QString sweepSQL();

}  // namespace StoredKinds

}  // namespace vantel
