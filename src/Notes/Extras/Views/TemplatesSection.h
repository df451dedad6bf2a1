// The Writing page's templates and snippets: a "Templates" / "Snippets" picker over the
// stored choice, and under it the page of the chosen library. Each switch builds the
// library's page anew (no selection, empty fields, no notice).
#pragma once

#include <QWidget>

#include <functional>

namespace vantel {

class Defaults;
class SettingsSegmented;

class TemplatesSection : public QWidget {
    Q_OBJECT
public:
    TemplatesSection(Defaults& defaults, std::function<QWidget*(bool snippets)> page,
                     QWidget* parent = nullptr);

    SettingsSegmented* picker() const { return picker_; }
    QWidget* page() const { return page_; }

private:
    void rebuild();

    Defaults& defaults_;
    std::function<QWidget*(bool)> makePage_;
    SettingsSegmented* picker_ = nullptr;
    QWidget* page_ = nullptr;
    bool shownSnippets_ = false;
};

}  // namespace vantel
