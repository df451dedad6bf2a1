// The strip of note extras under or beside a note: the card the user keeps about the
// email's sender (with Profile… and Edit…/Add…), the attachment chips with "Attach File…",
// and the extras model's problem line. AttachmentChip is one attachment: a click opens a
// private copy; its menu opens, saves a copy elsewhere or removes it (with undo).
//
// Both are thin: data and operations are the model's. The bar keeps only the card
// editor and an open profile sheet; the note window builds a new bar whenever the shown
// email changes or a switch starts or ends, so that state starts over. Main thread only.
#pragma once

#include "Appearance/Views/KitLabel.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Stores/NoteAttachment.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace vantel {

class FileChoosing;

class NoteExtrasModel;

class AttachmentChip final : public QPushButton {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 220;

    AttachmentChip(NoteExtrasModel& extras, NoteAttachment attachment, bool editable, FileChoosing& files,
                   QWidget* parent = nullptr);

    const NoteAttachment& attachment() const { return attachment_; }
    // "photo" for pictures (MIME image/* or an image type identifier), else "doc".
    static QString symbolFor(const QString& type);
    // The byte count in SI units, as the locale writes it.
    static QString sizeText(std::int64_t bytes);
    // Name, two spaces, size: elided in the middle to fit `width` in `metrics`.
    static QString label(const QString& name, std::int64_t bytes, const QFontMetrics& metrics, int width);
    // Open, Save a Copy… and, when editable, Remove.
    QMenu* contextMenu();
    void saveCopy();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    NoteExtrasModel& extras_;
    NoteAttachment attachment_;
    bool editable_;
    FileChoosing& files_;
    QPointer<QMenu> menu_;
};

class NoteExtrasBar final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int gutter = 16;
        bool editable = true;
        bool stacked = false;
        bool attachmentsOnly = false;
        FileChoosing* files = nullptr;                      // none: the system's panels
        std::function<void(const ThreadItem&)> openInMail;  // from the profile sheet
    };

    static const QString attachHelp;

    NoteExtrasBar(NoteExtrasModel& extras, Options options, QWidget* parent = nullptr);
    ~NoteExtrasBar() override;

    // Parts, for tests and the window (none while not shown).
    QWidget* cardArea() const { return cardArea_; }
    QLabel* cardText() const { return cardText_; }
    QPushButton* profileButton() const { return profile_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* attachButton() const { return attach_; }
    QList<AttachmentChip*> chips() const;
    QLabel* noticeLine() const { return notice_; }
    QFrame* cardEditor() const { return editor_; }
    QPlainTextEdit* cardDraft() const { return draft_; }
    QPushButton* cardRemoveButton() const { return editorRemove_; }
    QPushButton* cardSaveButton() const { return editorSave_; }
    QPushButton* cardCancelButton() const { return editorCancel_; }
    QWidget* profileSheet() const { return profileSheet_; }

    // What the buttons do.
    void chooseFiles();
    void editCard();
    void showProfile();

private:
    void rebuild();
    void closeEditor();

    NoteExtrasModel& extras_;
    Options options_;
    FileChoosing& files_;
    QWidget* content_ = nullptr;
    QWidget* cardArea_ = nullptr;
    QLabel* cardText_ = nullptr;
    QPushButton* profile_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* attach_ = nullptr;
    KitLabel* notice_ = nullptr;
    QPointer<QFrame> editor_;
    QPlainTextEdit* draft_ = nullptr;
    QPushButton* editorRemove_ = nullptr;
    QPushButton* editorSave_ = nullptr;
    QPushButton* editorCancel_ = nullptr;
    QPointer<QWidget> profileSheet_;
};

}  // namespace vantel
