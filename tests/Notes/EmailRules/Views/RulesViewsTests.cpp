#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelSheet.h"
#include "Doubles/InMemoryDefaults.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/EmailRules/Views/RuleEditor.h"
#include "Notes/EmailRules/Views/RulesSettingsTab.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

EmailRule stored(const QString& name, const QString& domain) {
    EmailRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.senderDomain = domain;
    rule.pin = true;
    return rule;
}

void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

class RuleViews : public ::testing::Test {
protected:
    InMemoryDefaults defaults;
    EmailRulesModel model{defaults};
    QStringList tags{u"Interviews"_s, u"Recruiting"_s};

    std::unique_ptr<RuleEditor> editor(EmailRule rule) {
        auto editor = std::make_unique<RuleEditor>(model, std::move(rule), tags, Announcer::silent());
        editor->show();
        return editor;
    }
    QStringList items(QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) list.append(box->itemText(i));
        return list;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

}  // namespace

TEST_F(RuleViews, FreshRuleOpensIncompleteWithoutDelete) {
    auto e = editor(RulesSettingsTab::freshRule());
    EXPECT_EQ(e->nameField()->text(), u"New Rule"_s);
    EXPECT_TRUE(e->subdomainsToggle()->isChecked());
    EXPECT_TRUE(e->domainField()->text().isEmpty());
    EXPECT_EQ(e->domainField()->placeholderText(), u"example.com"_s);
    EXPECT_EQ(e->subjectField()->placeholderText(), u"interview"_s);
    EXPECT_EQ(items(e->tagPicker()), (QStringList{u"No tag"_s, u"Interviews"_s, u"Recruiting"_s}));
    EXPECT_EQ(items(e->statusPicker()), (QStringList{u"Leave as is"_s, u"Open"_s, u"Waiting"_s, u"Done"_s}));
    EXPECT_FALSE(e->pinToggle()->isChecked());
    EXPECT_EQ(e->notice(), u"A rule needs a domain or subject words, and something to do."_s);
    EXPECT_TRUE(e->incompleteNotice()->isVisible());
    EXPECT_FALSE(e->sheet()->primaryButton()->isEnabled());
    EXPECT_FALSE(e->deleteButton()->isVisible());
    EXPECT_EQ(e->sheet()->width(), 420);
}

TEST_F(RuleViews, NoticesAndSaveTable) {
    struct Row {
        const char* name;
        QString ruleName, domain, subject;
        int tag, status;
        bool pin;
        std::optional<QString> notice;
        bool canSave;
    };
    const QString domainNotice =
        u"Type the domain on its own, such as example.com, without an @ or spaces."_s;
    const QString incomplete = u"A rule needs a domain or subject words, and something to do."_s;
    const Row rows[] = {
        {"domain with @", u"R"_s, u"ann@example.com"_s, u"offer"_s, 1, 1, true, domainNotice, false},
        {"domain with a space", u"R"_s, u"exa mple.com"_s, u"offer"_s, 1, 0, false, domainNotice, false},
        {"domain and pin", u"R"_s, u"example.com"_s, u""_s, 0, 0, true, std::nullopt, true},
        {"words and status", u"R"_s, u""_s, u"offer"_s, 0, 2, false, std::nullopt, true},
        {"tag without condition", u"R"_s, u""_s, u""_s, 1, 0, false, incomplete, false},
        {"blank name, no notice", u"  \t"_s, u"example.com"_s, u""_s, 0, 0, true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        auto e = editor(RulesSettingsTab::freshRule());
        type(e->nameField(), row.ruleName);
        type(e->domainField(), row.domain);
        type(e->subjectField(), row.subject);
        e->tagPicker()->setCurrentIndex(row.tag);
        e->statusPicker()->setCurrentIndex(row.status);
        e->pinToggle()->setChecked(row.pin);
        EXPECT_EQ(e->notice(), row.notice) << row.name;
        EXPECT_EQ(e->domainNotice()->isVisible(), row.notice == domainNotice) << row.name;
        EXPECT_EQ(e->sheet()->primaryButton()->isEnabled(), row.canSave) << row.name;
        // Return saves only while Save is enabled.
        QTest::keyClick(e->sheet(), Qt::Key_Return);
        EXPECT_EQ(model.rules().size(), row.canSave ? 1 : 0) << row.name;
        model.setRules({});
    }
}

TEST_F(RuleViews, SavesAsTypedAndEmptyFieldsAsNone) {
    EmailRule rule = stored(u"Old"_s, u"example.com"_s);
    rule.subjectContains = u"offer"_s;
    rule.tagName = u"Jobs"_s;  // not among the offered names
    model.save(rule);
    auto e = editor(rule);
    EXPECT_EQ(items(e->tagPicker()).last(), u"Jobs"_s);
    EXPECT_EQ(e->tagPicker()->currentText(), u"Jobs"_s);
    EXPECT_TRUE(e->deleteButton()->isVisible());
    type(e->domainField(), u" Example.COM "_s);
    type(e->subjectField(), u""_s);
    e->tagPicker()->setCurrentIndex(0);
    e->statusPicker()->setCurrentIndex(3);
    QSignalSpy finished(e.get(), &RuleEditor::finished);
    e->sheet()->primaryButton()->click();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(model.rules().size(), 1);
    const EmailRule saved = model.rules().at(0);
    EXPECT_EQ(saved.id, rule.id);
    EXPECT_EQ(saved.senderDomain, u" Example.COM "_s);
    EXPECT_EQ(saved.subjectContains, std::nullopt);
    EXPECT_EQ(saved.tagName, std::nullopt);
    EXPECT_EQ(saved.status, TrackerStatus::done);
    EXPECT_TRUE(saved.pin);

    // With no offered names, the rule's own tag is still offered.
    tags.clear();
    rule.tagName = u"Jobs"_s;
    EXPECT_EQ(items(editor(rule)->tagPicker()), (QStringList{u"No tag"_s, u"Jobs"_s}));
}

TEST_F(RuleViews, CancelEscapeAndDelete) {
    const EmailRule rule = stored(u"R"_s, u"example.com"_s);
    model.save(rule);
    const QByteArray before = defaults.data(EmailRulesModel::rulesKey).value();
    {
        auto e = editor(rule);
        type(e->nameField(), u"Changed"_s);
        QSignalSpy finished(e.get(), &RuleEditor::finished);
        QTest::keyClick(e->sheet(), Qt::Key_Escape);
        e->sheet()->cancelButton()->click();
        EXPECT_EQ(finished.count(), 2);
        EXPECT_EQ(defaults.data(EmailRulesModel::rulesKey), before);
    }
    auto e = editor(rule);
    // Delete follows the model while the sheet is open.
    model.remove(rule.id);
    EXPECT_FALSE(e->deleteButton()->isVisible());
    model.save(rule);
    EXPECT_TRUE(e->deleteButton()->isVisible());
    e->deleteButton()->click();
    EXPECT_TRUE(model.rules().isEmpty());
}

TEST_F(RuleViews, PageListsTogglesAndDeletesByID) {
    RulesSettingsTab page(model, tags, Announcer::silent());
    page.resize(600, 400);
    page.show();
    ASSERT_NE(page.emptyRow(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(page.emptyRow())->text(), u"No rules yet"_s);
    EXPECT_GE(page.card()->height(), 160);

    // Two rules of the same name are two rows, each acting on its own rule.
    const EmailRule a = stored(u"Same"_s, u"a.com"_s), b = stored(u"Same"_s, u"b.com"_s);
    model.save(a);
    model.save(b);
    EXPECT_EQ(page.emptyRow(), nullptr);
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_EQ(page.rows().at(1)->summaryText(), u"From b.com \u2192 pin"_s);
    EXPECT_EQ(page.rows().at(1)->toggle()->accessibleName(), u"Use the rule Same"_s);
    EXPECT_EQ(page.rows().at(1)->editButton()->accessibleName(), u"Edit Same"_s);
    page.rows().at(1)->toggle()->click();
    settle();
    EXPECT_TRUE(model.rules().at(0).enabled);
    EXPECT_FALSE(model.rules().at(1).enabled);
    EXPECT_FALSE(EmailRulesModel(defaults).rules().at(1).enabled);

    // The accessibility action "Delete" removes the row at once.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(page.rows().at(0));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_TRUE(row->actionInterface()->actionNames().contains(u"Delete"_s));
    row->actionInterface()->doAction(u"Delete"_s);
    settle();
    ASSERT_EQ(model.rules().size(), 1);
    EXPECT_EQ(model.rules().at(0).id, b.id);
    page.rows().at(0)->requestDelete();  // the context menu's action
    settle();
    EXPECT_TRUE(model.rules().isEmpty());
    EXPECT_NE(page.emptyRow(), nullptr);
}

TEST_F(RuleViews, NewRuleAndEditKeepTheOrder) {
    RulesSettingsTab page(model, tags, Announcer::silent());
    page.show();
    const EmailRule first = stored(u"First"_s, u"a.com"_s);
    model.save(first);
    model.save(stored(u"Second"_s, u"b.com"_s));

    page.newRuleButton()->click();
    ASSERT_NE(page.editor(), nullptr);
    page.editor()->sheet()->cancelButton()->click();  // Cancel: nothing changes
    settle();
    EXPECT_EQ(model.rules().size(), 2);

    page.newRuleButton()->click();
    ASSERT_NE(page.editor(), nullptr);
    type(page.editor()->domainField(), u"c.com"_s);
    page.editor()->pinToggle()->setChecked(true);
    page.editor()->sheet()->primaryButton()->click();
    settle();
    ASSERT_EQ(page.rows().size(), 3);
    EXPECT_EQ(page.rows().at(2)->rule().name, u"New Rule"_s);

    page.rows().at(0)->editButton()->click();
    ASSERT_NE(page.editor(), nullptr);
    type(page.editor()->nameField(), u"Renamed"_s);
    page.editor()->sheet()->primaryButton()->click();
    settle();
    EXPECT_EQ(page.rows().at(0)->rule().name, u"Renamed"_s);
    EXPECT_EQ(page.rows().at(0)->rule().id, first.id);
}

TEST_F(RuleViews, TheEditorKeepsItsButtonsInsideWithEveryNotice) {
    RulesSettingsTab page(model, tags, Announcer::silent());
    page.resize(600, 400);
    page.show();
    // A stored rule (Delete shown) with a long name and the domain's notice.
    model.save(
        stored(u"Interviews and offers from every recruiting agency we have heard from"_s, u"a.com"_s));
    page.rows().at(0)->editButton()->click();
    ASSERT_NE(page.editor(), nullptr);
    type(page.editor()->domainField(), u"ann@exa mple.com"_s);
    page.editor()->tagPicker()->setCurrentIndex(2);
    settle();
    ASSERT_TRUE(page.editor()->domainNotice()->isVisible());
    ASSERT_TRUE(page.editor()->deleteButton()->isVisible());
    EXPECT_EQ(SheetBounds::report(*page.editor()->window()), "");
    page.editor()->sheet()->cancelButton()->click();
    settle();
}
