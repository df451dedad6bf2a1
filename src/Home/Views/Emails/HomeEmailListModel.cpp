/*
 * Serves the emails to the view as a flat list, optionally preceded by a lead row that belongs to
 * no email. Setters that receive equal data return at once; otherwise they rebuild the lookup from
 * id to position and then emit contentChanged. Title and email changes reset the whole model,
 * while new tags refresh the rows in place.
 */
#include "Home/Views/Emails/HomeEmailListModel.h"

#include "Home/Views/Emails/TodayPick.h"

#include <algorithm>

namespace vantel {

void HomeEmailListModel::setTitle(std::optional<QString> title) {
    if (title == title_) return;
    beginResetModel();
    title_ = std::move(title);
    endResetModel();
    Q_EMIT contentChanged();
}

void HomeEmailListModel::setItems(std::vector<ThreadItem> items) {
    if (items == items_) return;
    beginResetModel();
    items_ = std::move(items);
    rows_.clear();
    rows_.reserve(qsizetype(items_.size()));
    // If an id occurs twice, the later row replaces the earlier one, and rowOf finds the later.
    for (int row = 0; row < int(items_.size()); ++row) rows_.insert(items_[size_t(row)].id, row);
    endResetModel();
    Q_EMIT contentChanged();
}

void HomeEmailListModel::setTags(const std::vector<TagRecord>& tags) {
    if (tags == tags_) return;
    tags_ = tags;
    tagOrder_.clear();
    for (int index = 0; index < int(tags_.size()); ++index) tagOrder_.insert(tags_[size_t(index)].id, index);
    // Raised before dataChanged, so a delegate asked for sizes in response already sees the new
    // generation and drops its heights.
    ++tagsGeneration_;
    if (!items_.empty()) Q_EMIT dataChanged(indexOf(0), indexOf(int(items_.size()) - 1));
    Q_EMIT contentChanged();
}

QString HomeEmailListModel::key(int row) const {
    return emailRowKey(title_.value_or(QString()), item(row).id);
}

// Strips the title by length instead of splitting at "|", so a title such as "A|B" works.
// Rebuilding the key at the end rejects text that parses to the same id but is spelled
// differently.
std::optional<int> HomeEmailListModel::rowOfKey(const QString& key) const {
    const QString prefix = title_.value_or(QString()) + QLatin1Char('|');
    if (!key.startsWith(prefix)) return std::nullopt;
    const QUuid id(QStringView(key).mid(prefix.size()));
    const auto row = rowOf(id);
    if (!row || this->key(*row) != key) return std::nullopt;
    return row;
}

std::optional<int> HomeEmailListModel::rowOf(const QUuid& id) const {
    const auto found = rows_.constFind(id);
    if (found == rows_.cend()) return std::nullopt;
    return *found;
}

// Returns the tags in the order of tags_, skipping unknown ids. Ids at positions 2, 0, 2 sort to
// 0, 2, 2 and reduce to 0, 2; unique needs the sort because it removes only neighbours.
std::vector<TagRecord> HomeEmailListModel::tagsOn(int row) const {
    std::vector<int> positions;
    for (const QUuid& id : item(row).tagIDs) {
        const auto found = tagOrder_.constFind(id);
        if (found != tagOrder_.cend()) positions.push_back(*found);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<TagRecord> shown;
    shown.reserve(positions.size());
    for (int position : positions) shown.push_back(tags_[size_t(position)]);
    return shown;
}

void HomeEmailListModel::leadChanged() {
    // The view measures the row again only when told its size hint changed.
    Q_EMIT dataChanged(index(0), index(0), {Qt::SizeHintRole, Qt::AccessibleTextRole});
}

// With one lead row, list row 3 is email 2 and list row 0 becomes -1, which gives none.
std::optional<int> HomeEmailListModel::rowAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return std::nullopt;
    const int row = index.row() - lead();
    if (row < 0 || row >= int(items_.size())) return std::nullopt;
    return row;
}

Qt::ItemFlags HomeEmailListModel::flags(const QModelIndex& index) const {
    // Without flags the lead can be neither selected nor made current.
    if (isLead(index)) return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

int HomeEmailListModel::rowCount(const QModelIndex& parent) const {
    // Items have no children, as a flat list requires; the lead counts even when there are no
    // emails.
    return parent.isValid() ? 0 : int(items_.size()) + lead();
}

QVariant HomeEmailListModel::data(const QModelIndex& index, int role) const {
    if (isLead(index)) return role == Qt::AccessibleTextRole ? QVariant(leadSpoken()) : QVariant();
    const auto row = rowAt(index);
    if (!row) return {};
    const ThreadItem& email = item(*row);
    switch (role) {
        case Qt::DisplayRole:
            return email.title.value_or(QStringLiteral("No Subject"));
        case Qt::AccessibleTextRole:
            // spokenText may be unset, and the title then stands in for it.
            return spokenText ? spokenText(*row) : email.title.value_or(QStringLiteral("No Subject"));
        case Qt::ToolTipRole:
            return QStringLiteral("Double-click to set status, a reminder or tags");
        case keyRole:
            return key(*row);
        case idRole:
            return email.id;
        default:
            return {};
    }
}

}  // namespace vantel
