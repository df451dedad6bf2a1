// A one-line (wrapping) warning with a triangle, in the attention ink, for sheets and
// panels. Screen-reader users hear it too: its text is announced when it appears and
// whenever the text changes to a different one.
#pragma once

#include <QWidget>

namespace vantel {

class Announcer;
class KitLabel;

class VantelProblem : public QWidget {
    Q_OBJECT
public:
    VantelProblem(const QString& text, Announcer& announcer, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Announcer& announcer_;
    KitLabel* label_;
};

}  // namespace vantel
