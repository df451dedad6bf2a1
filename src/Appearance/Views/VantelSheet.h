// The standard sheet frame: a title, optional help, the caller's form, an optional
// problem line, and the Cancel and primary buttons in the desktop's order. 400 pixels wide, 480 when wide;
// the height follows the content. Return runs the primary action while it can submit; Escape runs Cancel when
// there is one. Fields inside that take Return or Escape for themselves keep them.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDialogButtonBox;
class QPushButton;

namespace vantel {

class Announcer;
class VantelProblem;

class VantelSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int standardWidth = 400;
    static constexpr int wideWidth = 480;

    struct Options {
        QString title;
        std::optional<QString> help;
        std::optional<QString> problem;
        bool wide = false;
        QString primary;
        bool canSubmit = true;
        std::function<void()> cancel;  // no Cancel button when empty
        std::function<void()> submit;
        // Off for a sheet whose primary button confirms a secret was saved: then only that
        // button, pressed or focused with Return, submits.
        bool returnSubmits = true;
    };

    // `content` (may be null) is the caller's form.
    VantelSheet(Options options, QWidget* content, Announcer& announcer, QWidget* parent = nullptr);

    void setCanSubmit(bool canSubmit);
    void setProblem(const std::optional<QString>& problem);
    // A secondary action (such as a clear) at the leading end of the button row.
    void addLeadingButton(QPushButton* button);

    QPushButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }
    VantelProblem* problemView() const { return problem_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QDialogButtonBox* buttons_;
    QPushButton* primary_;
    QPushButton* cancel_ = nullptr;
    VantelProblem* problem_;
};

}  // namespace vantel
