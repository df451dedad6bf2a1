/*
 * Turns the state of a NoteExtrasModel into widgets and sends presses back to it. The bar keeps no
 * copy of that state: each change signal makes rebuild() discard the whole content widget and
 * build a new one, so pointers to its parts hold only until the next change. Chips and buttons
 * call the model's operations, whose results return through that same signal. The card editor is a
 * child of the bar and the profile sheet is presented outside it, so both survive a rebuild. Work
 * that outlasts a click holds guarded pointers, because the bar or the model may be gone when it
 * resumes.
 */
#include "Notes/Views/NoteExtrasBar.h"

#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/WrapRow.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/People/PersonProfileModel.h"
#include "Notes/People/Views/PersonProfileView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The picture types a backup from the other platform may name.
const QStringList imageIdentifiers = {QStringLiteral("public.image"),
                                      QStringLiteral("public.png"),
                                      QStringLiteral("public.jpeg"),
                                      QStringLiteral("public.tiff"),
                                      QStringLiteral("public.heic"),
                                      QStringLiteral("public.heif"),
                                      QStringLiteral("com.compuserve.gif"),
                                      QStringLiteral("com.microsoft.bmp"),
                                      QStringLiteral("org.webmproject.webp"),
                                      QStringLiteral("public.svg-image"),
                                      QStringLiteral("public.camera-raw-image")};

// The colour and pixel ratio are baked into the pixmap, so an icon made here doesn't follow a
// later palette change by itself; the caller has to ask for a new one, as restyle() does.
QIcon tinted(const QWidget* widget, const QString& symbol) {
    return QIcon(SymbolIcon::pixmap(symbol, 14,
                                    KitEnvironment::color(widget, VantelTheme::Token::inkSecondary),
                                    widget->devicePixelRatioF()));
}

QPushButton* smallButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    return button;
}

}  // namespace

// MARK: AttachmentChip

AttachmentChip::AttachmentChip(NoteExtrasModel& extras, NoteAttachment attachment, bool editable,
                               FileChoosing& files, QWidget* parent)
    : QPushButton(parent),
      extras_(extras),
      attachment_(std::move(attachment)),
      editable_(editable),
      files_(files) {
    // contextMenu() builds the menu on this first call and reads editable_, which the initializer
    // list has already set.
    MenuAccessibility::expose(this, contextMenu());
    // Opening stays the press; the other commands are offered by name too.
    std::vector<AccessibilityAction> actions{{QStringLiteral("Save a copy"), [this] { saveCopy(); }}};
    // The named actions follow the same rule as the menu: a chip that isn't editable offers no
    // removal in either place.
    if (editable_)
        actions.push_back({QStringLiteral("Remove"),
                           [this] { [[maybe_unused]] auto removing = extras_.removeUndoably(attachment_); }});
    MenuAccessibility::setActions(this, std::move(actions));
    setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    setToolTip(QStringLiteral("Open a copy of ") + attachment_.name);
    setAccessibleName(attachment_.name + QStringLiteral(", ") + sizeText(attachment_.byteCount));
    setAccessibleDescription(QStringLiteral("Opens a copy. The context menu saves a copy or removes it."));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto opening = extras_.open(attachment_); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { contextMenu()->popup(mapToGlobal(at)); });
    restyle();
}

// Lower-casing first makes both tests ignore case, since the identifier list is all lower case:
// "IMAGE/PNG" and "Public.PNG" give "photo", while "application/pdf" or an empty type falls
// through to "doc".
QString AttachmentChip::symbolFor(const QString& type) {
    const QString lower = type.toLower();
    if (lower.startsWith(QStringLiteral("image/")) || imageIdentifiers.contains(lower))
        return QStringLiteral("photo");
    return QStringLiteral("doc");
}

// SI units step by 1000, not 1024, with at most one decimal: 1,500,000 bytes reads "1.5 MB" in an
// English locale.
QString AttachmentChip::sizeText(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The size is joined on before eliding, and the cut is made in the middle, so a long name loses
// its centre while its beginning and the size at the end stay readable.
QString AttachmentChip::label(const QString& name, std::int64_t bytes, const QFontMetrics& metrics,
                              int width) {
    return metrics.elidedText(name + QStringLiteral("  ") + sizeText(bytes), Qt::ElideMiddle, width);
}

// Sets everything that depends on palette or font: the icon's colour and the elided text. With an
// icon 16 wide the text gets 220 - 16 - 24 = 180. The text is cut again from the stored name,
// never from the text on show, so repeated calls don't shorten it further.
void AttachmentChip::restyle() {
    setIcon(tinted(this, symbolFor(attachment_.type)));
    // The label's room: the chip's limit less the icon and the button's own padding.
    const int room = maxLabelWidth - iconSize().width() - 24;
    setText(label(attachment_.name, attachment_.byteCount, fontMetrics(), room));
    setMaximumWidth(maxLabelWidth);
}

// The base class handles the event first, so restyle() measures with the new font. Setting the
// icon and text raises neither of these two events, so this doesn't loop.
void AttachmentChip::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) restyle();
}

// Built once and then reused, which works because editable_ is fixed at construction. The chip is
// the menu's parent and deletes it, and menu_ is a guarded pointer, so a menu deleted earlier
// would simply be built again.
QMenu* AttachmentChip::contextMenu() {
    if (menu_) return menu_;
    menu_ = new QMenu(this);
    QAction* open = menu_->addAction(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this,
            [this] { [[maybe_unused]] auto opening = extras_.open(attachment_); });
    QAction* save = menu_->addAction(QStringLiteral("Save a Copy…"));
    connect(save, &QAction::triggered, this, &AttachmentChip::saveCopy);
    if (editable_) {
        menu_->addSeparator();
        QAction* remove = menu_->addAction(QStringLiteral("Remove"));
        // The object name lets the action be found without relying on its visible text.
        remove->setObjectName(QStringLiteral("remove"));
        connect(remove, &QAction::triggered, this,
                [this] { [[maybe_unused]] auto removing = extras_.removeUndoably(attachment_); });
    }
    return menu_;
}

void AttachmentChip::saveCopy() {
    const std::optional<QString> path = files_.chooseSaveLocation(window(), attachment_.name);
    // No path means that no place was chosen, and nothing is exported.
    if (!path) return;
    [[maybe_unused]] auto exporting = extras_.exportCopy(attachment_, *path);
}

// MARK: NoteExtrasBar

const QString NoteExtrasBar::attachHelp = QStringLiteral(
    "Keep a file beside this email (up to 10 MB). You can also paste or drop a screenshot into the note.");

// options_ is declared before files_ and so is initialized first; files_ must read the member,
// because the parameter has been moved from by then. Swapping the two declarations would make
// files_ read an uninitialized options_. A caller that passes its own chooser has to keep it alive
// as long as the bar, since only a reference is kept.
NoteExtrasBar::NoteExtrasBar(NoteExtrasModel& extras, Options options, QWidget* parent)
    : QWidget(parent),
      extras_(extras),
      options_(std::move(options)),
      files_(options_.files != nullptr ? *options_.files : FileChoosing::system()) {
    auto* outer = new QVBoxLayout(this);
    // The layout has to exist before rebuild(), which adds the content through layout(). The
    // gutter is applied inside the content, so the outer margins are zero.
    outer->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(options_.attachmentsOnly ? QStringLiteral("Attachments")
                                               : QStringLiteral("Note extras"));
    connect(&extras_, &NoteExtrasModel::changed, this, &NoteExtrasBar::rebuild);
    rebuild();
}

// The editor's destroyed handler writes to fields of this class. Deleting the editor here runs
// that handler while the fields still exist; left to the base destructor, which deletes the
// remaining children, it would run after they are gone.
NoteExtrasBar::~NoteExtrasBar() {
    if (editor_) delete editor_;
}

// Searches the current content only, so chips of a replaced content widget that still awaits
// deletion aren't returned.
QList<AttachmentChip*> NoteExtrasBar::chips() const {
    return content_ ? content_->findChildren<AttachmentChip*>() : QList<AttachmentChip*>();
}

// Builds the content from the model in the order card, attachments, problem line. Sections that
// don't apply are left out rather than hidden, and their pointers stay null, which is how the
// accessors report a part that isn't shown.
void NoteExtrasBar::rebuild() {
    // Later: the change may come from a click on a control that is replaced here.
    if (content_) {
        // Taken out of the layout and hidden at once, so the old content neither takes up room nor
        // shows beside the new one until the event loop deletes it.
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // These point into the old content and would dangle once it is deleted. The editor's pointers
    // aren't reset, because the editor doesn't belong to the content.
    cardArea_ = nullptr;
    cardText_ = nullptr;
    profile_ = nullptr;
    edit_ = nullptr;
    attach_ = nullptr;
    notice_ = nullptr;

    // It has no parent until it joins the layout at the end, so colours and pixel ratio are looked
    // up through the bar itself below.
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(options_.gutter, 8, options_.gutter, 0);
    column->setSpacing(4);

    // The card needs a known sender; a bar for attachments only leaves it out even when there is
    // one.
    if (extras_.senderKey() && !options_.attachmentsOnly) {
        cardArea_ = new QWidget;
        cardArea_->setAccessibleName(QStringLiteral("Sender card"));
        auto* textRow = new QHBoxLayout;
        textRow->setSpacing(8);
        auto* symbol = new QLabel;
        symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("person.crop.circle"), 16,
                                             KitEnvironment::color(this, VantelTheme::Token::inkSecondary),
                                             devicePixelRatioF()));
        symbol->setAccessibleName(QString());
        textRow->addWidget(symbol, 0, Qt::AlignTop);
        const auto& card = extras_.personCard();
        auto* text = new KitLabel(card ? *card : QStringLiteral("No note about this sender"),
                                  VantelStyle::TextStyle::callout,
                                  card ? VantelTheme::Token::ink : VantelTheme::Token::inkSecondary);
        text->setWordWrap(true);
        if (card) {
            // At most two lines of the card.
            text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
            text->setToolTip(
                QStringLiteral("Your note about this sender, shown beside every email from them"));
        }
        cardText_ = text;
        textRow->addWidget(text, 1);

        // Widgets added to textRow and buttons have no parent yet. They become children of
        // cardArea_ when these layouts are nested in one installed on it, so both branches below
        // must add both layouts.
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        profile_ = smallButton(QStringLiteral("Profile…"));
        profile_->setToolTip(QStringLiteral(
            "Everything about this sender: your note, to-dos, follow-ups, tracker items and their emails"));
        connect(profile_, &QPushButton::clicked, this, &NoteExtrasBar::showProfile);
        edit_ = new PopupPushButton(card ? QStringLiteral("Edit…") : QStringLiteral("Add…"));
        edit_->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
        // A read-only bar still shows the card and leaves Profile… enabled; just the edit button
        // is switched off.
        edit_->setEnabled(options_.editable);
        connect(edit_, &QPushButton::clicked, this, &NoteExtrasBar::editCard);
        buttons->addWidget(profile_);
        buttons->addWidget(edit_);

        // Stacked puts the buttons on a line below the text, pushed to the leading side by the
        // stretch. Otherwise they share the line and the text takes the spare width.
        if (options_.stacked) {
            auto* stack = new QVBoxLayout(cardArea_);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            stack->addLayout(textRow);
            buttons->addStretch(1);
            stack->addLayout(buttons);
        } else {
            auto* row = new QHBoxLayout(cardArea_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addLayout(textRow, 1);
            row->addSpacing(8);
            row->addLayout(buttons);
        }
        column->addWidget(cardArea_);
    }

    // With no attachments, an editable bar still shows the row for its button, while a read-only
    // or attachments-only bar has no row at all. With attachments, those last two show chips
    // without the button.
    const bool offersAttach = options_.editable && !options_.attachmentsOnly;
    if (!extras_.attachments().empty() || offersAttach) {
        auto* rowHolder = new QWidget;
        rowHolder->setAccessibleName(QStringLiteral("Attachments"));
        auto* row = new WrapRow(8, 4, rowHolder);
        row->setContentsMargins(0, 0, 0, 0);
        // Each chip holds its own copy of the attachment, so it doesn't depend on the model's list
        // staying unchanged after this loop.
        for (const NoteAttachment& attachment : extras_.attachments())
            row->addWidget(new AttachmentChip(extras_, attachment, options_.editable, files_));
        if (offersAttach) {
            attach_ = smallButton(QStringLiteral("Attach File…"));
            attach_->setIcon(tinted(this, QStringLiteral("paperclip")));
            attach_->setToolTip(attachHelp);
            connect(attach_, &QPushButton::clicked, this, &NoteExtrasBar::chooseFiles);
            row->addWidget(attach_);
        }
        column->addWidget(rowHolder);
    }

    if (const auto& problem = extras_.problem()) {
        notice_ = new KitLabel(*problem, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
        notice_->setWordWrap(true);
        column->addWidget(notice_);
    }
    // Joining the layout makes the bar the content's parent and owner. The new content may have
    // another height, so the surrounding layout is told to ask for the size again.
    layout()->addWidget(content_);
    updateGeometry();
}

// Chosen paths become incoming files, and those that couldn't be turned into one are counted by
// difference: three paths that yield two files give skipped = 1. The remaining files are still
// added.
void NoteExtrasBar::chooseFiles() {
    const QStringList paths = files_.chooseFiles(window(), QStringLiteral("Attach"));
    if (paths.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    QList<IncomingFile> files = IncomingFile::fromURLs(urls);
    const qsizetype skipped = urls.size() - files.size();
    QPointer<NoteExtrasModel> extras(&extras_);
    // The lambda captures nothing and takes its state as parameters, because a coroutine copies
    // parameters into its own frame, whereas captures would die with this temporary lambda at the
    // first suspension. The bar isn't used inside, so it may be rebuilt or deleted meanwhile; the
    // model is checked again after the wait.
    [](QPointer<NoteExtrasModel> extras, QList<IncomingFile> files, qsizetype skipped) -> QCoro::Task<void> {
        co_await extras->add(std::move(files));
        if (extras && skipped > 0) extras->setProblem(NoteExtrasModel::addProblem);
    }(extras, std::move(files), skipped);
}

// Opens the popup for the sender card, filled with the present text. Without an edit button there
// is no card to edit and nothing to place the popup under, so the call does nothing. The popup
// belongs to the bar and not to the content, so a rebuild during saving leaves it open.
void NoteExtrasBar::editCard() {
    if (!edit_) return;
    closeEditor();
    auto* editor = new QFrame(this, Qt::Popup);
    // However the popup gets closed, by a button or by a click outside, closing also deletes it;
    // an unsaved draft is lost with it.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setFrameShape(QFrame::StyledPanel);
    editor->setAccessibleName(QStringLiteral("About this sender"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new KitLabel(QStringLiteral("About this sender"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink));
    auto* caption =
        new KitLabel(QStringLiteral("Shown beside every email from them. Vantel keeps a one-way code "
                                    "for the sender, not their address."),
                     VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    caption->setWordWrap(true);
    caption->setFixedWidth(300);
    column->addWidget(caption);
    draft_ = new QPlainTextEdit(extras_.personCard().value_or(QString()));
    draft_->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
    draft_->setFixedSize(300, 90);
    draft_->setAccessibleName(QStringLiteral("Note about this sender"));
    // Tab moves on to the buttons instead of typing a tab, so the popup can be used by keyboard
    // alone.
    draft_->setTabChangesFocus(true);
    const QColor border = VantelStyle::controlBorder(KitEnvironment::appearance(this));
    // The colour is written with its alpha part, so a translucent border stays translucent in the
    // style sheet.
    draft_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; }")
                              .arg(border.name(QColor::HexArgb)));
    column->addWidget(draft_);
    QDialogButtonBox* buttons = SheetButtons::row();
    // Remove is offered only when a card exists; otherwise the pointer has to stay null, since the
    // connection below tests it.
    editorRemove_ = nullptr;
    if (extras_.personCard()) editorRemove_ = SheetButtons::addSecondary(buttons, QStringLiteral("Remove"));
    editorCancel_ = SheetButtons::addCancel(buttons);
    editorSave_ = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    editorSave_->setDefault(true);
    column->addWidget(buttons);

    // Save and Remove share this path. The bar surely exists when it starts, as the clicks come
    // from its own child, but not necessarily after the wait, hence the second check. As in
    // chooseFiles(), the inner lambda takes parameters rather than captures, so they live as long
    // as the coroutine. The editor closes only after the model has finished.
    QPointer<NoteExtrasBar> self(this);
    auto save = [self](const QString& text) {
        [](QPointer<NoteExtrasBar> self, QString text) -> QCoro::Task<void> {
            QPointer<NoteExtrasModel> extras(&self->extras_);
            co_await extras->savePersonCard(std::move(text));
            if (self) self->closeEditor();
        }(self, text);
    };
    connect(editorSave_, &QPushButton::clicked, editor, [this, save] { save(draft_->toPlainText()); });
    // Return in the text adds a line; Ctrl+Return saves, as the default button would.
    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), editor);
    connect(saveKey, &QShortcut::activated, editorSave_, &QPushButton::click);
    if (editorRemove_) connect(editorRemove_, &QPushButton::clicked, editor, [save] { save(QString()); });
    connect(editorCancel_, &QPushButton::clicked, this, &NoteExtrasBar::closeEditor);
    connect(editor, &QObject::destroyed, this, [this] {
        draft_ = nullptr;
        editorRemove_ = editorSave_ = editorCancel_ = nullptr;
    });
    editor_ = editor;
    MenuAccessibility::expose(edit_, editor);
    editor->adjustSize();
    // A popup is placed in screen coordinates, so the point is mapped from the button: its left
    // edge, 4 below its bottom. For a button 24 high that is (0, 28) from its top left corner.
    editor->move(edit_->mapToGlobal(QPoint(0, edit_->height() + 4)));
    editor->show();
    draft_->setFocus();
}

// Does nothing when no editor is open, so it can be called at any time.
void NoteExtrasBar::closeEditor() {
    if (editor_) editor_->close();
}

void NoteExtrasBar::showProfile() {
    // This first model only tests whether there is a profile and is dropped at once, before any
    // popup is closed for nothing. The one shown is created in present.
    if (!extras_.profile()) return;
    // Over the note window, not over the Details popover the bar may sit in: the popover
    // closes first (it would close under a sheet anyway, taking this bar with it).
    QWidget* owner = this;
    QWidget* popup = nullptr;
    // Climbs out of nested popups to the first window that isn't one, or to a popup without a
    // parent. For a bar in a popover whose parent is a widget of the note window, one pass sets
    // popup to the popover and owner to that widget, then stops. Outside a popup, owner stays the
    // bar.
    while (owner->window()->windowType() == Qt::Popup && owner->window()->parentWidget() != nullptr) {
        popup = owner->window();
        owner = popup->parentWidget();
    }
    QPointer<NoteExtrasModel> extras(&extras_);
    QPointer<QWidget> host(owner);
    QPointer<NoteExtrasBar> self(this);
    // Copied out of the options because the bar may be gone when it is used; without a handler, an
    // empty function stands in so the view can always call it.
    auto openInMail = options_.openInMail ? options_.openInMail : [](const ThreadItem&) {};
    // Captures guarded pointers and not the bar itself, since this may run after the popover has
    // taken the bar with it. Model and host are required; a missing bar merely means that the
    // sheet isn't remembered.
    auto present = [extras, host, self, openInMail] {
        if (!extras || !host) return;
        std::unique_ptr<PersonProfileModel> model = extras->profile();
        if (!model) return;
        PersonProfileModel* profile = model.get();
        // The view needs its closing callback before the dialog exists, so both share this holder,
        // filled once the dialog is there. A call before that, or after the dialog is deleted,
        // finds null and does nothing.
        auto sheet = std::make_shared<QPointer<QDialog>>();
        auto* view = new PersonProfileView(*profile, openInMail, [sheet] {
            if (*sheet) (*sheet)->close();
        });
        QDialog* dialog = PresentedSheet::present(host, view);
        *sheet = dialog;
        // The model goes with the sheet, after the view (children go in the order they came).
        model.release()->setParent(dialog);
        // Kept just for profileSheet(); the pointer clears itself when the dialog is deleted.
        if (self) self->profileSheet_ = dialog;
        // The card is read again once the sheet is gone, so the bar doesn't keep showing the text
        // from before it opened. The model is the context object, so the connection ends with it.
        QObject::connect(dialog, &QObject::destroyed, extras.data(), [extras] {
            if (extras) [[maybe_unused]]
                auto reloading = extras->reloadCard();
        });
    };
    if (popup == nullptr) {
        present();
        return;
    }
    // Presenting waits for the next turn of the event loop, after the popup has closed. The timer
    // is tied to owner, which lies outside the popup, so it still fires if the bar is deleted and
    // is cancelled if owner is.
    popup->close();
    QTimer::singleShot(0, owner, present);
}

}  // namespace vantel
