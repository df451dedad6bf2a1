// The one heading at the top of a page: a small upper-case eyebrow naming the kind of
// page, the title in large bold type on one line, an optional subtitle of at most two
// lines, and an optional trailing widget on the right. Accessibility reads the three
// texts as one heading; the trailing widget stays reachable on its own.
#pragma once

#include <QWidget>

#include <optional>

namespace vantel {

class KitLabel;

class VantelPageHeader : public QWidget {
    Q_OBJECT
public:
    VantelPageHeader(const QString& eyebrow, const QString& title, const std::optional<QString>& subtitle = {},
                     QWidget* trailing = nullptr, QWidget* parent = nullptr);

    KitLabel* eyebrowLabel() const { return eyebrow_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* subtitleLabel() const { return subtitle_; }  // nullptr without a subtitle

private:
    KitLabel* eyebrow_;
    KitLabel* title_;
    KitLabel* subtitle_ = nullptr;
};

}  // namespace vantel
