// The one heading at the top of a page: a small upper-case eyebrow naming the kind of
// page, the title in large bold type on one line (cut with "…" when too long), an
// optional subtitle of at most two lines, and an optional trailing widget on the right,
// on the eyebrow's line. The text column's accessible name joins the three texts; the
// trailing widget stays reachable on its own. Pages change the texts in place.
#pragma once

#include <QWidget>

#include <optional>

namespace vantel {

class KitLabel;

class VantelPageHeader : public QWidget {
    Q_OBJECT
public:
    VantelPageHeader(const QString& eyebrow, const QString& title,
                     const std::optional<QString>& subtitle = {}, QWidget* trailing = nullptr,
                     QWidget* parent = nullptr);

    KitLabel* eyebrowLabel() const { return eyebrow_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* subtitleLabel() const { return subtitle_; }  // hidden without a subtitle

    QString title() const { return fullTitle_; }
    std::optional<QString> subtitle() const;
    void setEyebrow(const QString& eyebrow);
    void setTitle(const QString& title);
    // Absent or empty: no subtitle line and no gap for it.
    void setSubtitle(const std::optional<QString>& subtitle);
    QWidget* textColumn() const { return column_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideTitle();
    void updateAccessibleName();

    QWidget* column_;
    KitLabel* eyebrow_;
    KitLabel* title_;
    KitLabel* subtitle_;
    QString eyebrowText_;
    QString fullTitle_;
};

}  // namespace vantel
