// How the application sees the mail client, live: the reader in use, what the last
// poll reported and how long it took, every field of the selected message (as short
// digests unless "Reveal values" is on), whether the note window follows Mail, and the
// recent changes of the selection. Poll and the body probe switch them for the whole
// application; closing the window turns the body probe off again, so no poll keeps
// reading message bodies once nobody looks.
//
// Main thread only.
#pragma once

#include "Mail/Field.h"
#include "Support/Clock.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class KitLabel;
class NoteEditorModel;
class SelectionMonitor;
class SmallSpinner;

class DiagnosticsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{540, 480};

    struct Inputs {
        SelectionMonitor* monitor = nullptr;
        NoteEditorModel* editor = nullptr;  // none: no note-window block
        std::function<void()> showSafetyCopies;
        const Clock* clock = nullptr;  // none: the system clock
        // Whether a local model answered at launch, where and which; none: no line.
        std::function<QString()> localModel;
    };

    struct Cell {
        QString text;
        QString symbol;
        bool operator==(const Cell&) const = default;
    };
    static Cell valueCell(const Field<QString>& field, bool reveal);
    static Cell valueCell(const Field<Clock::WallTime>& field, bool reveal);
    static Cell valueCell(const Field<long long>& field, bool reveal);
    // "Mail hasn't answered for N s." once a poll has waited over two seconds.
    static std::optional<QString> waitingLine(std::optional<Clock::MonotonicTime> pollStartedAt,
                                              Clock::MonotonicTime now);

    explicit DiagnosticsView(Inputs inputs, QWidget* parent = nullptr);

    QCheckBox* pollBox() const { return poll_; }
    QCheckBox* revealBox() const { return reveal_; }
    QCheckBox* probeBox() const { return probe_; }
    QPushButton* permissionButton() const { return permission_; }
    QPushButton* safetyCopiesButton() const { return safetyCopies_; }
    // The field matrix as shown: label and value text of each row.
    QList<std::pair<QString, QString>> fieldRows() const;
    QString stateTitle() const;
    QStringList noteBlockLines() const;
    QString localModelLine() const;
    QListWidget* changeLog() const { return log_; }
    // Redraws the note-window block and the local model's line now (the one-second timer
    // calls it).
    void redrawNoteBlock();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void addHeader(QVBoxLayout* layout);
    void addControls(QVBoxLayout* layout);
    void addState(QVBoxLayout* layout);
    void addNoteBlock(QVBoxLayout* layout);
    void addLogAndCopies(QVBoxLayout* layout);
    void update();
    void redrawLocalModel();

    Inputs in_;
    KitLabel* reader_;
    KitLabel* connection_;
    KitLabel* localModel_;
    QCheckBox* poll_;
    QCheckBox* reveal_;
    QPushButton* permission_;
    QCheckBox* probe_;
    SmallSpinner* waiting_;
    KitLabel* stateTitle_;
    KitLabel* stats_;
    QWidget* matrix_;
    QGridLayout* grid_;
    QWidget* noteBlock_ = nullptr;
    QLabel* noteIcon_ = nullptr;
    KitLabel* noteTitle_ = nullptr;
    KitLabel* noteDigests_ = nullptr;
    KitLabel* noteDetail_ = nullptr;
    KitLabel* noteWaiting_ = nullptr;
    QListWidget* log_;
    QPushButton* safetyCopies_;
    QTimer everySecond_;
};

}  // namespace vantel
