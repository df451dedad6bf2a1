// The quick-open palette: a query line over at most eight matching entries, a line that
// counts those left out and, while text is typed, a last entry that searches emails for
// it. Return runs the highlighted entry and a click the clicked one; the palette asks to
// close before the entry runs. Arrows and Control-N/P move the highlight without wrapping,
// Escape closes; a pointer moves the highlight only once it has really moved (1 point).
//
// It knows nothing of Home: entries, the email search and close come from its presenter.
// Results are matched afresh on every use; nothing is cached. Main thread only.
#pragma once

#include "Home/Sidebar/PaletteMatch.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vantel {

class Announcer;
class QuickOpenPalette;

class PaletteRow final : public QAbstractButton {
    Q_OBJECT
public:
    PaletteRow(QuickOpenPalette& palette, const PaletteItem& item, int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    void setHighlighted(bool on);
    bool isHighlighted() const { return highlighted_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QuickOpenPalette& palette_;
    QString title_, kind_, symbol_;
    int index_;
    bool highlighted_ = false;
};

class QuickOpenPalette final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int queryHeight = 52;
    static constexpr int resultsMaximum = 360;
    static constexpr int limit = 8;

    QuickOpenPalette(std::vector<PaletteItem> items, std::function<void(const QString&)> search,
                     std::function<void()> close, Announcer* announcer = nullptr, QWidget* parent = nullptr);

    // Replaces the entries (the models changed while the palette is shown).
    void setItems(std::vector<PaletteItem> items);

    std::vector<PaletteItem> results() const;
    int more() const;
    void activate(int index);
    int highlighted() const { return highlighted_; }
    void setHighlighted(int index);
    // A pointer over row `index` at `global`: moves the highlight once it has moved 1 point.
    void pointerAt(int index, QPointF global);

    QLineEdit* field() const { return field_; }
    std::vector<PaletteRow*> rows() const { return rows_; }
    QLabel* overflow() const { return overflow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void move(int step);
    // The match of the field's text, made once per text, recents and items.
    const PaletteMatch::Result& matched() const;

    std::vector<PaletteItem> items_;
    PaletteMatch::Prepared prepared_{items_};
    struct Matched {
        QString text;
        QStringList recent;
        PaletteMatch::Result result;
    };
    mutable std::optional<Matched> matched_;
    std::function<void(const QString&)> search_;
    std::function<void()> close_;
    Announcer* announcer_;
    QLineEdit* field_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QLabel* overflow_;
    std::vector<PaletteRow*> rows_;
    int highlighted_ = 0;
    std::optional<QPointF> lastPointer_;
    QColor ink_;
    int glassSize_ = 16;
};

}  // namespace vantel
