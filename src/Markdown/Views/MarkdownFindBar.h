// The find bar of the note editor: a search field with next and previous, shown with Ctrl+F
// and closed with Escape. Searches the text case-insensitively and selects the match, wrapping
// around at either end. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vantel {

class MarkdownTextView;

class MarkdownFindBar : public QWidget {
    Q_OBJECT

public:
    explicit MarkdownFindBar(MarkdownTextView& view, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    // Shows the bar with the field focused and its text selected.
    void open();
    // Hides the bar and gives the focus back to the text.
    void close();
    // Selects the next (or previous) match; false when there is none.
    bool find(bool forward = true);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    MarkdownTextView& view_;
    QLineEdit* field_;
    QLabel* status_;
};

}  // namespace vantel
