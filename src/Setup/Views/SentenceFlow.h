// Pours a sentence's atoms into lines like running text: a line breaks only between
// atoms, a word space stands only before an atom with a gap, an atom without a gap is
// carried to the next line together with the one before it, and the atoms of a line
// share one baseline. A line that overruns by half a pixel or less does not break; an
// atom wider than the line stands alone and overruns.
//
// An item's baseline is its widget's "sentenceBaseline" property when set, else its top
// margin plus its font's ascent. Main thread only.
#pragma once

#include <QLayout>
#include <QSizeF>

#include <vector>

namespace vantel {

class SentenceFlow final : public QLayout {
    Q_OBJECT
public:
    struct Item {
        QSizeF size;
        double baseline = 0;
        bool gap = false;
    };
    struct Line {
        struct Placed {
            int index = 0;
            double x = 0;
            QSizeF size;
            double baseline = 0;
        };
        std::vector<Placed> items;
        double ascent = 0;
        double descent = 0;
        double width() const { return items.empty() ? 0 : items.back().x + items.back().size.width(); }
    };
    static constexpr const char* baselineProperty = "sentenceBaseline";

    // `width` may be infinite: everything then stands on one line.
    static std::vector<Line> lines(double width, const std::vector<Item>& items, double space);
    // The width is `width` when finite, else the widest line.
    static QSizeF measure(const std::vector<Line>& lines, double width, double lineGap);

    SentenceFlow(double space, double lineGap, QWidget* parent = nullptr);
    ~SentenceFlow() override;

    void addWidget(QWidget* widget, bool gap);
    double space() const { return space_; }
    double lineGap() const { return lineGap_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<Item> measured(double width) const;

    double space_;
    double lineGap_;
    std::vector<QLayoutItem*> items_;
    std::vector<bool> gaps_;
};

}  // namespace vantel
