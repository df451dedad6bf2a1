// One change of one record of a shared tracker, and its JSON form: the team change
// payload that the sharing engine encrypts. Values travel as text (integers in decimal);
// an entry without text stands for a NULL column. `author` is set by the receiving engine
// from the server's change record and never travels in the JSON form.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>

namespace vantel {

struct SyncOp {
    using Values = std::map<QString, std::optional<QString>>;

    QString tracker;
    QString kind;
    QString id;
    std::optional<QString> parent;  // absent for a tracker
    Values values;                  // changed columns, or every synced column; empty when deleted
    bool deleted = false;
    std::optional<QString> author;

    // Compact JSON with members in sorted order; "parent" left out when absent.
    QByteArray toJSON() const;
    // Requires "tracker", "kind", "id", "values" and "deleted" with their types, reads
    // "parent" when present (a string or null), ignores unknown members; author stays absent.
    // Throws JsonError.
    static SyncOp fromJSON(const QByteArray& json);
    // The same of a document already parsed, for a reader that wants its other members too.
    static SyncOp fromJSON(const nlohmann::json& document);

    bool operator==(const SyncOp&) const = default;
};

}  // namespace vantel
