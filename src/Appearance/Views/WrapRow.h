// A layout that places its children left to right at their ideal size (their size hint)
// and starts a new line when the next child would not fit the width (WrapLines). Lines
// are packed from the top and left-aligned; a child is centred on its line's height.
// The row asks for its widest line, never more than the width it is offered, and the
// height of its lines at that width (height for width). Hidden children take no room.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

#include <optional>
#include <vector>

namespace vantel {

class WrapRow : public QLayout {
    Q_OBJECT
public:
    WrapRow(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~WrapRow() override;

    int itemSpacing() const { return spacing_; }
    int lineSpacing() const { return lineSpacing_; }

    // The size the children need within `width` (absent: no limit), margins left out.
    QSize sizeFor(std::optional<int> width) const;
    // Each visible child's frame inside `bounds`, in child order.
    std::vector<QRect> placements(const QRect& bounds) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

protected:
    struct Rules {
        bool centresOnLine = true;         // else children share their line's top edge
        bool limitsWidthToOffered = true;  // else the widest line, even past the width
    };
    WrapRow(int spacing, int lineSpacing, Rules rules, QWidget* parent);

private:
    std::vector<QLayoutItem*> visibleItems() const;
    static std::vector<QSize> idealSizes(const std::vector<QLayoutItem*>& items);

    int spacing_;
    int lineSpacing_;
    Rules rules_;
    QList<QLayoutItem*> items_;
};

}  // namespace vantel
