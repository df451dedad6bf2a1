#include "Backup/MarkdownImportFlow.h"

#include "Mail/ChosenMailClient.h"

#include <exception>

namespace vantel {

MarkdownImportFlow::Panel MarkdownImportFlow::panel() {
    return Panel{QStringLiteral("Import"),
                 QStringLiteral("Choose Markdown files or folders. Each file needs a %1 link (message:) or a "
                                "message_id line to say which email it belongs to.")
                     .arg(ChosenMailClient::name()),
                 {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")}};
}

QCoro::Task<std::optional<MarkdownImport::Report>> MarkdownImportFlow::run(Context context) {
    if (!context.knownIdentity || !context.notes) {
        context.alerts->ask(Alert{QStringLiteral("Vantel's notes database isn't open."), QString(), {}});
        co_return std::nullopt;
    }
    if (context.editorBusy && context.editorBusy()) {
        context.alerts->ask(Alert{QStringLiteral("Save or revert the note you're editing first."), QString(), {}});
        co_return std::nullopt;
    }
    const QStringList chosen = context.choose ? context.choose(panel()) : QStringList{};
    if (chosen.isEmpty()) co_return std::nullopt;

    if (context.freezeEditor) context.freezeEditor();
    MarkdownImport::Lookup lookup = [known = context.knownIdentity](
                                        QString id) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        try {
            auto asking = known(std::move(id));
            co_return co_await std::move(asking);
        } catch (...) {
            co_return std::nullopt;
        }
    };
    auto importing = MarkdownImport::run(chosen, *context.notes, std::move(lookup));
    const MarkdownImport::Report report = co_await std::move(importing);
    if (context.thawEditor) context.thawEditor();
    if (context.refreshHome) {
        auto refreshing = context.refreshHome();
        co_await std::move(refreshing);
    }
    if (context.refreshSearchIndex) context.refreshSearchIndex();

    const bool nothing = report.imported + report.appended == 0;
    context.alerts->ask(Alert{nothing ? QStringLiteral("Nothing was imported") : QStringLiteral("Import finished"),
                              report.summary(),
                              {}});
    co_return report;
}

}  // namespace vantel
