// A list model whose first row can be the lead: an empty, unselectable row under a page
// header that scrolls with the rows (see ScrollingLead). Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>

namespace vantel {

class LeadRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int lead() const { return lead_ ? 1 : 0; }
    int leadHeight() const { return leadHeight_; }
    bool isLead(const QModelIndex& index) const { return lead_ && index.isValid() && index.row() == 0; }
    // Adds the lead row, or gives it a new height and spoken name.
    void setLead(int height, const QString& spoken) {
        if (!lead_) {
            beginInsertRows({}, 0, 0);
            lead_ = true;
            leadHeight_ = height;
            leadSpoken_ = spoken;
            endInsertRows();
            return;
        }
        if (height == leadHeight_ && spoken == leadSpoken_) return;
        leadHeight_ = height;
        leadSpoken_ = spoken;
        leadChanged();
    }

protected:
    const QString& leadSpoken() const { return leadSpoken_; }
    // Tells the view the lead row's height or name changed.
    virtual void leadChanged() = 0;

private:
    bool lead_ = false;
    int leadHeight_ = 0;
    QString leadSpoken_;
};

}  // namespace vantel
