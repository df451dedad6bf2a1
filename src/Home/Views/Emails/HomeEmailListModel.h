// The rows of one Home email list: the emails the host passes, in its order, the list's
// title (the prefix of every row key) and, for each email, the loaded tags it carries in
// the model's tag order. A list whose page header scrolls with the rows has one more
// list row before the emails (the lead, see ScrollingLead); every `row` taken or given
// here is an email's position, and only the Qt model indexes count the lead.
// Main thread only.
#pragma once

#include "Home/Views/Emails/LeadRowsModel.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace vantel {

class HomeEmailListModel final : public LeadRowsModel {
    Q_OBJECT
public:
    enum Role { keyRole = Qt::UserRole + 1, idRole };

    explicit HomeEmailListModel(QObject* parent = nullptr) : LeadRowsModel(parent) {}

    // The row's spoken text (its parts' labels combined), given by the list that draws it.
    std::function<QString(int row)> spokenText;

    void setTitle(std::optional<QString> title);
    const std::optional<QString>& title() const { return title_; }
    // Replaces the rows; the same emails in the same order with equal values change nothing.
    void setItems(std::vector<ThreadItem> items);
    const std::vector<ThreadItem>& items() const { return items_; }
    // The loaded tags, in the model's order; a tag id naming none of them shows no chip.
    void setTags(const std::vector<TagRecord>& tags);

    // The list row of the email at `row`, and back (none for the lead).
    QModelIndex indexOf(int row) const { return index(row + lead()); }
    std::optional<int> rowAt(const QModelIndex& index) const;

    const ThreadItem& item(int row) const { return items_[size_t(row)]; }
    QString key(int row) const;
    std::optional<int> rowOfKey(const QString& key) const;
    std::optional<int> rowOf(const QUuid& id) const;
    std::vector<TagRecord> tagsOn(int row) const;
    // Bumped when the loaded tags change (every row's chips may have changed).
    quint64 tagsGeneration() const { return tagsGeneration_; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void contentChanged();

protected:
    void leadChanged() override;

private:
    std::optional<QString> title_;
    std::vector<ThreadItem> items_;
    std::vector<TagRecord> tags_;
    QHash<QUuid, int> tagOrder_;
    QHash<QUuid, int> rows_;
    quint64 tagsGeneration_ = 0;
};

}  // namespace vantel
