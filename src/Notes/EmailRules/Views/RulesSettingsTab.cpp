/*
 * Lists the rules as rows in a card and opens the editor sheet for a new or existing one. The
 * model is the source of the list: a switch or a delete in a row goes as a signal to the tab,
 * which passes it to the model from the event loop, and the model's rulesChanged then makes
 * rebuild() throw away the rows and build new ones. A row therefore holds a fixed copy of its
 * rule. Editing goes through edit(), whose sheet writes to the model itself.
 */
#include "Notes/EmailRules/Views/RulesSettingsTab.h"

#include "Appearance/Settings/SettingsSwitch.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelCard.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/EmailRules/Views/RuleEditor.h"
#include "Notes/Organizer/Views/PresentedSheet.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Shared by the context menu and the accessible action, which doAction() recognises by this text.
const QString deleteAction = QStringLiteral("Delete");

// A label that keeps to one line, cut short with "…" at its width.
class OneLineLabel : public KitLabel {
public:
    using KitLabel::KitLabel;
    // Tooltip and accessible name carry the whole text, since text() may hold only the cut one.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }
    const QString& fullText() const { return full_; }
    // With a least width of 0 the layout can make the label narrower than its text; a long name
    // would otherwise hold the whole row open.
    QSize minimumSizeHint() const override { return {0, KitLabel::minimumSizeHint().height()}; }

protected:
    // The room is known only after layout, so the cut is made again at each new size.
    void resizeEvent(QResizeEvent* event) override {
        KitLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from full_, not from the text on show, so that widening the label brings back what was
    // cut.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

// The row's accessible side, with "Delete" among its actions.
class RuleRowAccessible final : public QAccessibleWidget {
public:
    explicit RuleRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << deleteAction; }
    void doAction(const QString& name) override {
        if (name == deleteAction) {
            // Called by name at run time: requestDelete must stay known to Qt's meta-object
            // system, and renaming it would still compile but no longer delete.
            QMetaObject::invokeMethod(widget(), "requestDelete");
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<RuleRow*>(widget())->rule().name;
        if (t == QAccessible::Description) return static_cast<RuleRow*>(widget())->summaryText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* rowAccessible(const QString& key, QObject* object) {
    // Qt asks with the class name, namespace included. The match is also what makes the casts to
    // RuleRow in RuleRowAccessible valid. Null leaves other objects to the other factories.
    if (key == QLatin1String("vantel::RuleRow") && object && object->isWidgetType())
        return new RuleRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

RuleRow::RuleRow(const EmailRule& rule, QWidget* parent) : QWidget(parent), rule_(rule) {
    // A static local is initialised once, so the first row installs the factory and later rows do
    // not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    toggle_ = new SettingsSwitch(QStringLiteral("Use the rule ") + rule_.name);
    // Set before the connection, so that the stored state is not sent out as a change.
    toggle_->setChecked(rule_.enabled);
    connect(toggle_, &QAbstractButton::toggled, this,
            [this](bool on) { Q_EMIT enabledChanged(rule_.id, on); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new OneLineLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    name->setWordWrap(false);
    name->setFullText(rule_.name);
    auto* summary =
        new OneLineLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    summary->setWordWrap(false);
    summary->setFullText(rule_.summary());
    summary_ = summary;
    lines->addWidget(name);
    lines->addWidget(summary);
    row->addLayout(lines, 1);

    edit_ = new QPushButton(QStringLiteral("Edit\u2026"));
    edit_->setAccessibleName(QStringLiteral("Edit ") + rule_.name);
    connect(edit_, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(rule_); });
    row->addWidget(edit_, 0, Qt::AlignVCenter);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* remove = menu.addAction(deleteAction);
        // exec() gives null when the menu is dismissed, which does not match the action.
        if (menu.exec(mapToGlobal(at)) == remove) requestDelete();
    });
}

QString RuleRow::summaryText() const {
    // The cast holds because the constructor stores a OneLineLabel here. text() could give the cut
    // line instead.
    return static_cast<OneLineLabel*>(summary_)->fullText();
}

RulesSettingsTab::RulesSettingsTab(EmailRulesModel& model, QStringList tagNames, Announcer& announcer,
                                   QWidget* parent)
    : QWidget(parent), model_(&model), tagNames_(std::move(tagNames)), announcer_(announcer) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* intro = new KitLabel(
        QStringLiteral(
            "Rules act on an email when you open it with Vantel showing its note, using only its "
            "sender's domain and subject. Each rule acts once per email, so a tag you remove stays "
            "removed. Rules are kept with your settings, not in backups."),
        VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    intro->setWordWrap(true);
    column->addWidget(intro);

    card_ = new VantelCard(0);
    card_->setMinimumHeight(minimumListHeight);
    list_ = card_->contentLayout();
    list_->setSpacing(0);
    column->addWidget(card_);

    auto* newRow = new QHBoxLayout;
    newRule_ = new QPushButton(QStringLiteral("New Rule\u2026"));
    newRule_->setIcon(QIcon(
        SymbolIcon::pixmap(QStringLiteral("plus"), 16, palette().buttonText().color(), devicePixelRatioF())));
    // The rule is made at the click, so each new one gets its own id. It reaches the model only
    // through Save, so Cancel leaves nothing behind.
    connect(newRule_, &QPushButton::clicked, this, [this] { edit(freshRule()); });
    newRow->addWidget(newRule_);
    newRow->addStretch();
    column->addLayout(newRow);
    column->addStretch();

    connect(&model, &EmailRulesModel::rulesChanged, this, &RulesSettingsTab::rebuild);
    rebuild();
}

EmailRule RulesSettingsTab::freshRule() {
    EmailRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("New Rule");
    rule.enabled = true;
    rule.includeSubdomains = true;
    return rule;
}

QList<RuleRow*> RulesSettingsTab::rows() const {
    // Finds rows only directly under card_; a wrapper widget around them would hide them from this
    // search.
    return card_->findChildren<RuleRow*>(Qt::FindDirectChildrenOnly);
}

void RulesSettingsTab::rebuild() {
    while (QLayoutItem* item = list_->takeAt(0)) {
        // The closing stretch has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // Would otherwise still point at a label the loop has just deleted.
    empty_ = nullptr;
    if (!model_) return;
    if (model_->rules().isEmpty()) {
        auto* none = new KitLabel(QStringLiteral("No rules yet"), VantelStyle::TextStyle::body,
                                  VantelTheme::Token::inkSecondary);
        none->setContentsMargins(12, 10, 12, 10);
        empty_ = none;
        list_->addWidget(none);
    }
    for (const EmailRule& rule : model_->rules()) {
        auto* row = new RuleRow(rule, card_);
        connect(row, &RuleRow::enabledChanged, this, [this](const QUuid& id, bool on) {
            // The row is rebuilt by the model's change; leave it before that.
            QMetaObject::invokeMethod(
                this,
                [model = model_, id, on] {
                    // With the tab as context, the call is dropped if the tab goes first; the weak
                    // pointer covers a model that goes first.
                    if (model) model->setEnabled(id, on);
                },
                Qt::QueuedConnection);
        });
        connect(row, &RuleRow::editRequested, this, &RulesSettingsTab::edit);
        connect(row, &RuleRow::deleteRequested, this, [this](const QUuid& id) {
            // Queued as well: the removal rebuilds the list, and a request from the context menu
            // arrives while its QMenu, a child of the row, is still on the stack.
            QMetaObject::invokeMethod(
                this,
                [model = model_, id] {
                    if (model) model->remove(id);
                },
                Qt::QueuedConnection);
        });
        list_->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top of the card.
    list_->addStretch();
}

void RulesSettingsTab::edit(const EmailRule& rule) {
    // One sheet at a time: further requests are dropped while sheet_ is set.
    if (sheet_ || !model_) return;
    // The editor takes the rule by value, so the row that sent it may be rebuilt while the sheet
    // is open.
    auto* editor = new RuleEditor(*model_, rule, tagNames_, announcer_);
    editor_ = editor;
    sheet_ = PresentedSheet::present(this, editor);
    connect(editor, &RuleEditor::finished, sheet_, &QDialog::close);
}

}  // namespace vantel
