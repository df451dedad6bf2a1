// The `vantel` verbs: one call of the running copy's D-Bus service, made before the
// single-instance check and without building the environment.
//
//   add-note TEXT · remind [tomorrow|in-3-days|next-week] · open-today ·
//   add-to-tracker TRACKER ITEM [COMPANY] · tag NAME · deadlines · add-selection · save-job ·
//   open-home · search · open-note · quick-note · backup (the shortcut commands)
//
// Exit status 0 on success (deadlines one per line on standard output), 1 with the
// sentence on standard error, 2 with the usage for a wrong verb line. With no copy
// running: "Vantel isn't running." and 1, except open-today and the shortcut commands,
// which start Vantel first.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vantel {

class AutomationClient {
public:
    struct Call {
        QString method;
        QVariantList arguments;
        bool operator==(const Call&) const = default;
    };
    struct Outcome {
        int status = 0;
        QString out;  // standard output
        QString err;  // standard error
    };

    static constexpr std::chrono::seconds timeout{30};

    // Whether the arguments (program name first) start with a verb.
    static bool isVerb(const QStringList& arguments);
    // The call a verb line makes; none for a wrong one.
    static std::optional<Call> callOf(const QStringList& arguments);
    static QString usage();
    // What `vantel deadlines` prints: a line per deadline, or a sentence that there is none.
    static QString deadlinesText(const QStringList& lines);

    // Runs the verb line against the bus; `startApplication` starts Vantel for open-today.
    static Outcome run(const QStringList& arguments, QDBusConnection bus,
                       const std::function<bool()>& startApplication,
                       std::chrono::milliseconds waitForStart = std::chrono::seconds(30));
    // The process entry of a verb line.
    static int main(int argc, char** argv, const QStringList& arguments);
};

}  // namespace vantel
