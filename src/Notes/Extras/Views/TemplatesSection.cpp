/*
 * Shows one of two pages under a picker and swaps them when the stored choice changes. A click
 * only writes the choice; the change signal of the defaults does the rebuild, so a change made
 * elsewhere is followed in the same way.
 */
#include "Notes/Extras/Views/TemplatesSection.h"

#include "Appearance/Settings/SettingsSegmented.h"
#include "Appearance/Settings/SettingsView.h"
#include "Platform/Defaults.h"

#include <QVBoxLayout>

namespace vantel {

TemplatesSection::TemplatesSection(Defaults& defaults, std::function<QWidget*(bool)> page, QWidget* parent)
    : QWidget(parent), defaults_(defaults), makePage_(std::move(page)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    shownSnippets_ = defaults_.boolean(SettingsView::snippetsKey);
    picker_ = new SettingsSegmented(QStringLiteral("Templates or snippets"),
                                    {QStringLiteral("Templates"), QStringLiteral("Snippets")},
                                    shownSnippets_ ? 1 : 0, this);
    column->addWidget(picker_, 0, Qt::AlignLeft);
    connect(picker_, &SettingsSegmented::chosen, this,
            [this](int index) { defaults_.set(SettingsView::snippetsKey, index == 1); });
    connect(&defaults_, &Defaults::valueChanged, this, [this](const QString& key) {
        // Writing the value already shown must not rebuild, as that would throw away what was
        // typed on the page.
        if (key == SettingsView::snippetsKey && defaults_.boolean(key) != shownSnippets_) rebuild();
    });
    page_ = makePage_(shownSnippets_);
    column->addWidget(page_);
}

void TemplatesSection::rebuild() {
    shownSnippets_ = defaults_.boolean(SettingsView::snippetsKey);
    picker_->setCurrent(shownSnippets_ ? 1 : 0);
    QWidget* fresh = makePage_(shownSnippets_);
    // The new page takes the old one's place in the layout; the old widget is not deleted by this
    // and needs its own deletion.
    delete layout()->replaceWidget(page_, fresh);  // the old item is ours to free
    page_->deleteLater();
    page_ = fresh;
}

}  // namespace vantel
