// Paints the rows of a Home email list, never a widget per row: the subject ("No
// Subject"), the note preview, then the badge strip and tag chips on wrapping lines, as
// EmailRowFrame lays them out. Heights are kept per row for the width, the row settings
// and the loaded tags, with the email's id and a stamp of what the row shows of it: a
// scroll, a repaint or a reload that changed a few emails in place measures only those
// again.
// Main thread only.
#pragma once

#include "Home/Views/Emails/EmailRowFrame.h"

#include <QStyledItemDelegate>
#include <QTimeZone>

#include <vector>

namespace vantel {

class HomeEmailListModel;

class HomeEmailListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    HomeEmailListDelegate(HomeEmailListModel& model, QObject* parent = nullptr);

    void setMode(EmailListMode mode);
    void setOptions(const EmailRowOptions& options);
    void setZone(const QTimeZone& zone);
    void setWidth(int width);
    const EmailRowOptions& options() const { return options_; }
    EmailListMode mode() const { return mode_; }
    int width() const { return width_; }

    EmailRowContent content(int row) const;
    EmailRowFrame frame(int row, int width) const;
    int rowHeight(int row) const;
    // How many heights were measured (not served from the cache), for tests and benchmarks.
    quint64 measured() const { return measured_; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    void forget();

    HomeEmailListModel& model_;
    EmailRowFonts fonts_ = EmailRowFonts::standard();
    EmailListMode mode_ = EmailListMode::section;
    EmailRowOptions options_;
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    int width_ = 400;
    struct Measured {
        QUuid id;
        size_t stamp = 0;  // of the fields the row shows
        int height = 0;    // 0: not measured
    };
    mutable std::vector<Measured> heights_;
    mutable quint64 tagsGeneration_ = ~quint64(0);
    mutable quint64 measured_ = 0;
};

}  // namespace vantel
