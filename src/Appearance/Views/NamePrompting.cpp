/*
 * Builds a fresh modal dialog for each prompt, runs it and returns the field's text or nothing.
 * The buttons come from SheetButtons; the button box turns their roles into accepted and rejected,
 * which end the dialog. No state is kept between prompts, so one shared object serves all callers.
 */
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SheetButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {
namespace {

class DialogPrompting final : public NamePrompting {
public:
    std::optional<QString> prompt(QWidget* parent, const Request& request) override {
        // Lives on the stack and owns the widgets made below, so they all go when prompt returns.
        QDialog dialog(parent);
        dialog.setWindowTitle(request.title);
        auto* layout = new QVBoxLayout(&dialog);
        auto* title = new QLabel(request.title, &dialog);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        if (!request.message.isEmpty()) {
            auto* message = new QLabel(request.message, &dialog);
            message->setWordWrap(true);
            layout->addWidget(message);
        }
        const QString label = request.fieldLabel.isEmpty() ? QStringLiteral("Name") : request.fieldLabel;
        auto* field = new QLineEdit(request.text, &dialog);
        field->setPlaceholderText(label);
        field->setAccessibleName(label);
        layout->addWidget(field);
        QDialogButtonBox* buttons = SheetButtons::row(&dialog);
        SheetButtons::addCancel(buttons);
        SheetButtons::addPrimary(buttons, request.confirm);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // With the preset text selected, typing replaces it at once.
        field->selectAll();
        // exec runs an event loop of its own, so other events are handled before this returns. A
        // confirmed empty field gives an empty string, which is not the same as nothing.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return field->text();
    }
};

}  // namespace

NamePrompting& NamePrompting::dialogs() {
    static DialogPrompting prompting;
    return prompting;
}

}  // namespace vantel
