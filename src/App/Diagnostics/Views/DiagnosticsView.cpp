/*
 * The constructor lays the sections out once, top to bottom; what they show lives outside, in the
 * monitor and the note editor, and the boxes for polling and the probe mirror the monitor. Two
 * paths refill the widgets. The monitor's signal, a click on Poll and the Reveal box run update(),
 * which rebuilds the matrix and the log and ends in redrawNoteBlock(); the editor's signal and a
 * one-second timer run redrawNoteBlock() alone. Field values become cells through valueCell(), and
 * a cell's symbol name also decides its colour. The sections must exist before the first update().
 */
#include "App/Diagnostics/Views/DiagnosticsView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Support/Text.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The line comes back without a parent; adding it to a layout hands it to the widget that layout
// belongs to.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Unrevealed, a cell carries the length and digest of the text as formatted, not of the raw value:
// a recipient count of 3 becomes the text "3" and reads "len 1". The symbol is the same either
// way, so revealing changes neither icon nor colour.
DiagnosticsView::Cell present(const QString& text, bool reveal) {
    if (reveal) return {text, QStringLiteral("checkmark.circle")};
    return {QStringLiteral("present (len ") + QString::number(Text::characterCount(text)) +
                QStringLiteral(", #") + SelectionMonitor::digest(text) + QStringLiteral(")"),
            QStringLiteral("checkmark.circle")};
}

// The first step of each valueCell() overload. An error wins over empty, and its code is shown
// whether or not values are revealed. The overloads dereference field.get() on the strength of a
// nullopt from here, so a further state of Field without a value would have to be caught here too.
template <typename T>
std::optional<DiagnosticsView::Cell> notAValue(const Field<T>& field) {
    if (const int* code = field.code())
        return DiagnosticsView::Cell{QStringLiteral("error ") + QString::number(*code),
                                     QStringLiteral("exclamationmark.triangle")};
    if (field.isEmpty())
        return DiagnosticsView::Cell{QStringLiteral("empty"), QStringLiteral("minus.circle")};
    return std::nullopt;
}

// The names must match the ones present() and notAValue() put into a cell. A symbol not listed
// here falls through to the ordinary ink, so a new warning symbol needs its own line.
VantelTheme::Token tokenOf(const QString& symbol) {
    if (symbol == QLatin1String("exclamationmark.triangle")) return VantelTheme::Token::attentionInk;
    if (symbol == QLatin1String("minus.circle")) return VantelTheme::Token::inkSecondary;
    return VantelTheme::Token::ink;
}

}  // namespace

// The overloads differ in how they turn the value into text; the handling of errors, empty fields
// and hidden values is shared through notAValue() and present().
DiagnosticsView::Cell DiagnosticsView::valueCell(const Field<QString>& field, bool reveal) {
    if (auto other = notAValue(field)) return *other;
    return present(*field.get(), reveal);
}

DiagnosticsView::Cell DiagnosticsView::valueCell(const Field<Clock::WallTime>& field, bool reveal) {
    if (auto other = notAValue(field)) return *other;
    // The time is formatted in UTC, and the " +0000" is fixed text that is true only as long as
    // Qt::UTC stays. 1,700,000,000 seconds after the epoch reads "2023-11-14 22:13:20 +0000". That
    // text has 25 characters, so a hidden date shows "len 25", whichever four-digit year it holds.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(field.get()->time_since_epoch()).count();
    const QString text =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" +0000");
    return present(text, reveal);
}

DiagnosticsView::Cell DiagnosticsView::valueCell(const Field<long long>& field, bool reveal) {
    if (auto other = notAValue(field)) return *other;
    return present(QString::number(*field.get()), reveal);
}

std::optional<QString> DiagnosticsView::waitingLine(std::optional<Clock::MonotonicTime> pollStartedAt,
                                                    Clock::MonotonicTime now) {
    // No start time means that no poll is under way, so there is nothing to wait for.
    if (!pollStartedAt) return std::nullopt;
    const auto waited = now - *pollStartedAt;
    // The comparison uses the full precision of the clock, while the number shown is cut to whole
    // seconds: exactly 2 s gives no line, 2.4 s gives "2 s." and 3.9 s gives "3 s.".
    if (waited <= std::chrono::seconds(2)) return std::nullopt;
    return QStringLiteral("%1 hasn't answered for ").arg(ChosenMailClient::name()) +
           QString::number(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
           QStringLiteral(" s.");
}

// The monitor is required: the constructor, update() and hideEvent() use it without a test. The
// editor, the clock and the two functions in Inputs may be left out.
DiagnosticsView::DiagnosticsView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    // Must come before the first update(), because redrawNoteBlock() reads the time through this
    // pointer.
    if (!in_.clock) in_.clock = &Clock::system();
    setAccessibleName(QStringLiteral("Mail Connection Diagnostics"));
    setFixedSize(size);
    // The window keeps its size; a long field matrix scrolls inside it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long labels wrap instead of running off to
    // the side, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    addHeader(layout);
    addControls(layout);
    addState(layout);
    // Without an editor noteBlock_ stays null and the one-second timer never starts;
    // redrawNoteBlock() and noteBlockLines() test the pointer for that case.
    if (in_.editor) addNoteBlock(layout);
    addLogAndCopies(layout);

    connect(in_.monitor, &SelectionMonitor::changed, this, &DiagnosticsView::update);
    if (in_.editor) connect(in_.editor, &NoteEditorModel::changed, this, &DiagnosticsView::redrawNoteBlock);
    // Comes last because it writes to the labels, boxes and lists the calls above created.
    update();
}

// The title, the reader in use, the connection to Thunderbird when it is the client, and
// the local model.
void DiagnosticsView::addHeader(QVBoxLayout* layout) {
    auto* header = new QHBoxLayout;
    auto* title = new KitLabel(QStringLiteral("Mail diagnostics"), VantelStyle::TextStyle::headline,
                               VantelTheme::Token::ink, QFont::DemiBold);
    title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title);
    header->addStretch();
    reader_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    reader_->setWordWrap(false);
    header->addWidget(reader_);
    layout->addLayout(header);
    // How the connection to Thunderbird stands, when it is the client.
    connection_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
    connection_->setWordWrap(true);
    // Hidden until update() finds a connection text to show.
    connection_->hide();
    layout->addWidget(connection_);
    localModel_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    localModel_->setWordWrap(true);
    // Whether the line exists is settled here, once; its text comes later from redrawLocalModel().
    localModel_->setVisible(bool(in_.localModel));
    layout->addWidget(localModel_);
}

// Poll, Reveal values, Request Permission and the body probe with its explanation.
void DiagnosticsView::addControls(QVBoxLayout* layout) {
    auto* controls = new QHBoxLayout;
    controls->setSpacing(16);
    poll_ = new QCheckBox(QStringLiteral("Poll"));
    // clicked, not toggled: update() sets this box from the monitor, and setChecked() emits
    // toggled but not clicked. With toggled, a poll started elsewhere would be started again from
    // here with this fixed half-second interval in place of its own pace.
    connect(poll_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            in_.monitor->start(std::chrono::milliseconds(500));
        else
            in_.monitor->stop();
        // Puts the box back to what the monitor reports, whatever the click asked for.
        update();
    });
    controls->addWidget(poll_);
    reveal_ = new QCheckBox(QStringLiteral("Reveal values"));
    // toggled is fine here, since update() reads this box but never sets it.
    connect(reveal_, &QCheckBox::toggled, this, &DiagnosticsView::update);
    controls->addWidget(reveal_);
    controls->addStretch();
    permission_ = new QPushButton(QStringLiteral("Request Permission"));
    connect(permission_, &QPushButton::clicked, this, [this] {
        // The monitor is passed as a parameter rather than captured: parameters are copied into
        // the coroutine's frame, while captures stay in the lambda object, which is gone at the
        // end of this statement although the coroutine is still suspended. The weak pointer is
        // tested again after the wait because the monitor may have been destroyed while the user
        // was answering. The poll at the end asks for a fresh reading even when Poll is off.
        [](QPointer<SelectionMonitor> monitor) -> QCoro::Task<void> {
            if (!monitor) co_return;
            auto asking = monitor->requestPermission();
            co_await asking;
            if (!monitor) co_return;
            auto polling = monitor->pollOnce();
            co_await polling;
        }(QPointer<SelectionMonitor>(in_.monitor));
    });
    controls->addWidget(permission_);
    // Thunderbird asks for no permission: its add-on connects, or Add offers it.
    permission_->setVisible(!ChosenMailClient::isThunderbird());
    layout->addLayout(controls);

    probe_ = new QCheckBox(QStringLiteral("Read the selected message body to count characters"));
    probe_->setToolTip(
        QStringLiteral("While Poll is on, reads the selected message body at each poll to count characters; "
                       "the body is not saved."));
    // update() also sets this box from the monitor, which may emit toggled; that hands the monitor
    // back the value it already has.
    connect(probe_, &QCheckBox::toggled, this, [this](bool on) { in_.monitor->setIncludeContentProbe(on); });
    layout->addWidget(probe_);
    layout->addWidget(new KitLabel(
        QStringLiteral(
            "Optional; off by default. While Poll and this option are on, Vantel reads the selected "
            "message body at each poll (normally every half-second). Only the count appears in "
            "Diagnostics; message text is not saved or sent."),
        VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));
    layout->addWidget(divider());
}

// The reading's state, its counts and the field matrix.
void DiagnosticsView::addState(QVBoxLayout* layout) {
    auto* state = new QVBoxLayout;
    state->setSpacing(4);
    waiting_ = new SmallSpinner;
    state->addWidget(waiting_);
    stateTitle_ = new KitLabel({}, VantelStyle::TextStyle::title3, VantelTheme::Token::ink);
    state->addWidget(stateTitle_);
    stats_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    state->addWidget(stats_);
    // The grid gets a widget of its own so that update() can hide the matrix as a whole and fix
    // its height.
    matrix_ = new QWidget;
    grid_ = new QGridLayout(matrix_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(3);
    state->addWidget(matrix_);
    layout->addLayout(state);
}

// The note the editor shows, redrawn every second while the window is open.
void DiagnosticsView::addNoteBlock(QVBoxLayout* layout) {
    layout->addWidget(divider());
    noteBlock_ = new QWidget;
    auto* block = new QVBoxLayout(noteBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(4);
    auto* first = new QHBoxLayout;
    noteIcon_ = new QLabel;
    noteIcon_->setFixedSize(18, 18);
    first->addWidget(noteIcon_);
    noteTitle_ = new KitLabel({}, VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    first->addWidget(noteTitle_, 1);
    block->addLayout(first);
    noteDigests_ = new KitLabel({}, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    QFont mono = VantelStyle::font(VantelStyle::TextStyle::caption);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // Must follow construction of the label, whose caption style would otherwise decide the font.
    noteDigests_->setFont(mono);
    block->addWidget(noteDigests_);
    noteDetail_ = new KitLabel({}, VantelStyle::TextStyle::caption, VantelTheme::Token::ink);
    block->addWidget(noteDetail_);
    noteWaiting_ = new KitLabel({}, VantelStyle::TextStyle::caption, VantelTheme::Token::attentionInk);
    block->addWidget(noteWaiting_);
    layout->addWidget(noteBlock_);
    // The waiting line grows with the clock and not with a signal, so a timer has to drive it.
    everySecond_.setInterval(1000);
    connect(&everySecond_, &QTimer::timeout, this, &DiagnosticsView::redrawNoteBlock);
    everySecond_.start();
}

// The log of recent changes and the way to the safety copies.
void DiagnosticsView::addLogAndCopies(QVBoxLayout* layout) {
    layout->addWidget(divider());
    log_ = new QListWidget;
    log_->setAccessibleName(QStringLiteral("Recent changes"));
    log_->setFrameShape(QFrame::NoFrame);
    log_->viewport()->setAutoFillBackground(false);
    log_->setMinimumHeight(96);
    // The log alone has a stretch factor here, so it takes spare height; its minimum keeps it
    // readable when the matrix is long.
    layout->addWidget(log_, 1);
    layout->addWidget(divider());
    auto* copies = new QHBoxLayout;
    copies->addWidget(new KitLabel(QStringLiteral("Vantel keeps unencrypted safety copies of your notes."),
                                   VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary),
                      1);
    safetyCopies_ = new QPushButton(QStringLiteral("Safety Copies…"));
    safetyCopies_->setToolTip(QStringLiteral(
        "See, or delete, the copies of your notes saved before upgrades, restores and repairs"));
    connect(safetyCopies_, &QPushButton::clicked, this, [this] {
        // Looked up at the click, so the button does nothing when no function was given.
        if (in_.showSafetyCopies) in_.showSafetyCopies();
    });
    copies->addWidget(safetyCopies_);
    layout->addLayout(copies);
}

void DiagnosticsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The probe reads message bodies at every poll of the whole application; it stays
    // on only while someone watches its count.
    in_.monitor->setIncludeContentProbe(false);
    // Unticking reaches the monitor through toggled as well, but only if the box was ticked. The
    // direct call before it covers a probe switched on elsewhere that the box does not show yet.
    // Polling itself goes on.
    probe_->setChecked(false);
}

QString DiagnosticsView::localModelLine() const {
    return localModel_->text();
}

// Asks the function again on every call, which with an editor means at least once a second, so it
// has to answer quickly and without blocking.
void DiagnosticsView::redrawLocalModel() {
    if (!in_.localModel) return;
    const QString model = QStringLiteral("Local model: ") + in_.localModel();
    if (localModel_->text() != model) localModel_->setText(model);
}

// Hides QWidget::update(): inside this class a plain update() refills the widgets and does not
// merely schedule a repaint.
void DiagnosticsView::update() {
    SelectionMonitor& monitor = *in_.monitor;
    const ChosenMailClient::Client client = ChosenMailClient::current();
    reader_->setText(ChosenMailClient::readerName());
    // A client without a connection function gives an empty text, which hides the line below.
    const QString connection = client.connection ? client.connection() : QString();
    if (connection_->text() != connection) connection_->setText(connection);
    connection_->setVisible(!connection.isEmpty());
    redrawLocalModel();
    poll_->setChecked(monitor.isPolling());
    probe_->setChecked(monitor.includeContentProbe());

    const auto& current = monitor.current();
    // Before the first reading there is the spinner alone; from then on the title and the counts
    // take its place.
    waiting_->setVisible(!current);
    stateTitle_->setVisible(current.has_value());
    stats_->setVisible(current.has_value());
    // takeAt() gives up the layout item but does not delete the widget in it, so both have to be
    // disposed of. Taking index 0 until nothing is left works because the remaining items move up.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();  // gone from the screen now, deleted at the next turn of the event loop
            old->deleteLater();
        }
        delete item;
    }
    // Points into the monitor's current reading and is used within this call only; it must not be
    // kept, since a later poll may replace that reading.
    const SelectedMessage* message = current ? current->access.selectedMessage() : nullptr;
    matrix_->setVisible(message != nullptr);
    if (!message) matrix_->setMinimumHeight(0);
    if (current) {
        stateTitle_->setText(SelectionMonitor::label(current->access));
        // Latencies are kept in seconds: 0.042 is shown as "42 ms".
        stats_->setText(QString::asprintf("last latency %.0f ms · max %.0f ms · polls %d · stale dropped %d",
                                          current->latency * 1000, monitor.maxLatency() * 1000,
                                          monitor.polls(), monitor.staleDropped()));
    }
    if (message) {
        const bool reveal = reveal_->isChecked();
        QList<std::pair<QString, Cell>> rows{
            {QStringLiteral("Message-ID"), valueCell(message->messageID, reveal)},
            {QStringLiteral("Subject"), valueCell(message->subject, reveal)},
            {QStringLiteral("Sender"), valueCell(message->sender, reveal)},
            {QStringLiteral("Date received"), valueCell(message->dateReceived, reveal)},
            {QStringLiteral("Date sent"), valueCell(message->dateSent, reveal)},
            {QStringLiteral("Mailbox"), valueCell(message->mailboxName, reveal)},
            {QStringLiteral("Account ID"), valueCell(message->accountID, reveal)},
            {QStringLiteral("Account name"), valueCell(message->accountName, reveal)},
            {QStringLiteral("Recipients (to+cc)"), valueCell(message->recipientCount, reveal)},
            {QStringLiteral("%1 row id").arg(ChosenMailClient::name()),
             valueCell(message->mailRowID, reveal)},
        };
        // An optional around a field: without a count in the reading there is no eleventh row at
        // all, whereas a count that failed or is empty still gets its row, with the error or
        // "empty".
        if (message->contentLength)
            rows.append({QStringLiteral("Content length"), valueCell(*message->contentLength, reveal)});
        int row = 0;
        QFont mono = VantelStyle::font(VantelStyle::TextStyle::caption);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        for (const auto& [label, cell] : rows) {
            auto* name =
                new KitLabel(label, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
            name->setFont(mono);
            name->setWordWrap(false);
            name->setObjectName(QStringLiteral("label"));
            grid_->addWidget(name, row, 0);
            auto* symbol = new QLabel;
            symbol->setPixmap(
                SymbolIcon::pixmap(cell.symbol, 12, KitEnvironment::color(this, tokenOf(cell.symbol))));
            grid_->addWidget(symbol, row, 1);
            auto* value = new KitLabel(cell.text, VantelStyle::TextStyle::caption, tokenOf(cell.symbol));
            value->setFont(mono);
            value->setWordWrap(false);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setObjectName(QStringLiteral("value"));
            // Label, icon and value are separate widgets, so the value repeats its label for a
            // screen reader.
            value->setAccessibleName(label + QStringLiteral(": ") + cell.text);
            grid_->addWidget(value, row, 2);
            ++row;
        }
        grid_->setColumnStretch(2, 1);
        // Shown now, not at the next turn of the event loop, so the matrix takes its
        // whole height in this layout pass.
        for (int i = 0; i < grid_->count(); ++i)
            if (QWidget* cell = grid_->itemAt(i)->widget()) cell->show();
        // Hidden widgets add nothing to a layout's size hint, so this must come after the cells
        // are shown. The minimum makes the scroll area scroll instead of squeezing the rows.
        matrix_->setMinimumHeight(grid_->sizeHint().height());
    }

    log_->clear();
    const QLocale locale;
    for (const SelectionMonitor::ChangeEntry& entry : monitor.changeLog()) {
        // The log shows local time, unlike the dates in the matrix, which are in UTC.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(entry.at.time_since_epoch()).count();
        const QString time =
            locale.toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QStringLiteral("h:mm:ss AP"));
        log_->addItem(time + QStringLiteral("   ") + entry.summary + QStringLiteral("   ") +
                      QString::asprintf("%.0f ms", entry.latency * 1000));
    }
    redrawNoteBlock();
}

void DiagnosticsView::redrawNoteBlock() {
    // The launch's look for a local model may end while the window is open.
    redrawLocalModel();
    if (!in_.editor || !noteBlock_) return;
    const NoteEditorModel::Diagnosis diagnosis = in_.editor->diagnosis(in_.clock->now());
    // Two missing digests count as following, since there is no message and no note to disagree.
    // One missing digest, or two different ones, does not.
    const bool follows = diagnosis.mailDigest.has_value() == diagnosis.noteDigest.has_value() &&
                         diagnosis.mailDigest == diagnosis.noteDigest;
    noteIcon_->setPixmap(SymbolIcon::pixmap(
        follows ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.triangle"), 16,
        KitEnvironment::color(this, follows ? VantelTheme::Token::ink : VantelTheme::Token::attentionInk)));
    noteTitle_->setText(
        follows ? QStringLiteral("The note follows %1").arg(ChosenMailClient::name())
                : QStringLiteral("The note doesn't match %1's message").arg(ChosenMailClient::name()));
    noteDigests_->setText(QStringLiteral("%1 #").arg(ChosenMailClient::name()) +
                          diagnosis.mailDigest.value_or(QStringLiteral("none")) +
                          QStringLiteral(" · Note #") +
                          diagnosis.noteDigest.value_or(QStringLiteral("none")));
    noteDetail_->setText(diagnosis.state);
    // The wait is measured on the monotonic clock, so setting the system time neither hides the
    // line nor makes it jump; the diagnosis above gets the wall time.
    const auto waiting = waitingLine(in_.monitor->pollStartedAt(), in_.clock->monotonicNow());
    noteWaiting_->setVisible(waiting.has_value());
    noteWaiting_->setText(waiting.value_or(QString()));
    noteBlock_->setAccessibleName(
        QStringList{noteTitle_->text(), noteDigests_->text(), noteDetail_->text()}.join(
            QStringLiteral(". ")));
}

QList<std::pair<QString, QString>> DiagnosticsView::fieldRows() const {
    QList<std::pair<QString, QString>> rows;
    // isVisibleTo() asks whether the matrix would show if this view did, so the rows can be read
    // before the window is on screen.
    if (!matrix_->isVisibleTo(this)) return rows;
    for (int row = 0; row < grid_->rowCount(); ++row) {
        auto* name = grid_->itemAtPosition(row, 0);
        auto* value = grid_->itemAtPosition(row, 2);
        // A grid's row count never shrinks: after a reading with eleven rows, one with ten still
        // reports eleven, and the last has no items.
        if (!name || !value) continue;
        // Columns 0 and 2 must keep holding labels, as update() places them; the casts are not
        // checked.
        rows.append(
            {static_cast<QLabel*>(name->widget())->text(), static_cast<QLabel*>(value->widget())->text()});
    }
    return rows;
}

QString DiagnosticsView::stateTitle() const {
    // A title left over from an earlier reading is not reported once the label is hidden.
    return stateTitle_->isVisibleTo(this) ? stateTitle_->text() : QString();
}

QStringList DiagnosticsView::noteBlockLines() const {
    if (!noteBlock_) return {};
    QStringList lines{noteTitle_->text(), noteDigests_->text(), noteDetail_->text()};
    // The waiting line comes last and only while shown, so the first three entries keep their
    // places.
    if (noteWaiting_->isVisibleTo(this)) lines << noteWaiting_->text();
    return lines;
}

}  // namespace vantel
