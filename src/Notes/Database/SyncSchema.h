// The six tables that make up a shared tracker, and the change-capture triggers that
// queue every insert, column change and delete of a shared tracker's rows in
// `sync_outbox`. Nothing is captured while `sync_applying` holds its row, nor for a
// row whose tracker has no team. The push and apply sides look tables up by kind and
// use the same expressions for a row's tracker and team.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantel {

namespace SyncSchema {

struct Table {
    QString kind;  // as stored in sync_outbox.kind
    QString table;
    QString id;                     // the column naming a record within its parent
    std::optional<QString> parent;  // the parent record's column; absent for the tracker
    QStringList columns;            // synchronised columns, in order
    QSet<QString> ints;             // those of `columns` holding integers

    // SQL for the tracker id and team id of the row named `row` ("NEW", "OLD", an alias).
    QString tracker(const QString& row) const;
    QString team(const QString& row) const;

    bool operator==(const Table&) const = default;
};

// The descriptions as version 12 installed them.
const std::vector<Table>& v12Tables();

// The current descriptions (version 13 on): stages also carry `approvers`, items the
// approval columns.
const std::vector<Table>& tables();

// Synchronised columns that may hold NULL.
const QSet<QString>& optional();

// The current description of a kind, or absent.
std::optional<Table> table(const QString& kind);

// For each description in order: its insert trigger (only with a parent), its update
// trigger and its delete trigger.
QStringList triggers(const std::vector<Table>& tables);

}  // namespace SyncSchema

}  // namespace vantel
