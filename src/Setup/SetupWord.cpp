/*
 * Translates between the setup choices and the texts shown for them, in both directions. For most
 * words a table pairs each text with its value: options() lists the texts, value() looks up the
 * text of the current field, and chosen() looks up the value of a picked text. The yes-or-no words
 * share flagTexts() instead, and the starter word takes its texts from the starter trackers. The
 * texts therefore act as keys, and a picked text must come back exactly as it was offered.
 */
#include "Setup/SetupWord.h"

#include "Mail/ChosenMailClient.h"
#include "Mail/LinuxMailLayer.h"

namespace vantel {

namespace {

// Named for the mail client this run follows, so built on each use.
std::array<std::pair<QString, MailClient>, 3> clients() {
    const std::array<std::pair<QString, MailClient>, 3> table{{
        {ChosenMailClient::fullName(), LinuxMailLayer::desktopMailClient},
        {QStringLiteral("Gmail in Chrome"), MailClient::gmail},
        {QStringLiteral("%1 and Gmail").arg(ChosenMailClient::fullName()), MailClient::both},
    }};
    return table;
}

const std::array<std::pair<QString, MailUsage>, 4>& usages() {
    static const std::array<std::pair<QString, MailUsage>, 4> table{{
        {QStringLiteral("everything"), MailUsage::everything},
        {QStringLiteral("job hunting"), MailUsage::jobs},
        {QStringLiteral("my work"), MailUsage::work},
        {QStringLiteral("work and job hunting"), MailUsage::both},
    }};
    return table;
}

// Must differ from every starter's text: chosen() has no case for it and relies on finding no
// match, which leaves the starter empty.
const QString nothingYet = QStringLiteral("nothing yet");

// The raw value "dealFlow" would not read as words inside a sentence; the other raw values are
// plain lower-case words and are shown as they are.
QString starterText(const StarterTracker& starter) {
    return starter.kind() == StarterTracker::Kind::dealFlow ? QStringLiteral("deal flow")
                                                            : starter.rawValue();
}

// The pair of texts of a yes-or-no word: the first stands for true.
std::pair<QString, QString> flagTexts(SetupWord word) {
    switch (word) {
        case SetupWord::login:
            return {QStringLiteral("Start"), QStringLiteral("Don't start")};
        case SetupWord::followMail:
            return {QStringLiteral("open beside it"), QStringLiteral("stay where it is")};
        case SetupWord::online:
            // The field behind this word is `offline`, so the text that stands for true is the
            // offline one.
            return {QStringLiteral("stays offline"), QStringLiteral("checks for updates once a day")};
        case SetupWord::sort:
            return {QStringLiteral("Sort"), QStringLiteral("Don't sort")};
        // The other words get two empty texts. chosen() calls this for every word before its
        // switch, so they must be accepted here.
        default:
            return {};
    }
}

template <typename Table, typename Value>
QString textOf(const Table& table, const Value& value) {
    // The first matching entry wins, and a value that is not in the table gives an empty text.
    for (const auto& [text, item] : table)
        if (item == value) return text;
    return {};
}

// Writes the field only on an exact, case-sensitive match. This is how chosen() keeps the old
// value when it is given a text that the table does not have.
template <typename Table, typename Value>
void pick(const Table& table, const QString& text, Value& field) {
    for (const auto& [entry, item] : table)
        if (entry == text) {
            field = item;
            return;
        }
}

}  // namespace

QString title(SetupWord word) {
    switch (word) {
        case SetupWord::presence:
            return QStringLiteral("Where Vantel lives");
        case SetupWord::login:
            return QStringLiteral("Start at log in");
        case SetupWord::followMail:
            return QStringLiteral("When %1 opens").arg(ChosenMailClient::name());
        case SetupWord::online:
            return QStringLiteral("Internet");
        case SetupWord::client:
            return QStringLiteral("Where you read mail");
        case SetupWord::usage:
            return QStringLiteral("What you use %1 for").arg(ChosenMailClient::name());
        case SetupWord::starter:
            return QStringLiteral("Tracker to start with");
        case SetupWord::sort:
            return QStringLiteral("Job sorting");
        case SetupWord::range:
            return QStringLiteral("How far back");
    }
    // Reached only by a value outside the enum. Since the switch has no default, the compiler can
    // warn when a new word has no title.
    return {};
}

QString label(SetupWord word, const QString& shown) {
    return title(word) + QStringLiteral(": ") + shown;
}

namespace SetupWording {

const std::array<std::pair<QString, AppPresence>, 3>& presence() {
    // The tray and the taskbar are where this desktop shows a running application.
    static const std::array<std::pair<QString, AppPresence>, 3> table{{
        {QStringLiteral("tray"), AppPresence::menuBar},
        {QStringLiteral("taskbar"), AppPresence::dock},
        {QStringLiteral("tray and taskbar"), AppPresence::both},
    }};
    return table;
}

const std::array<std::pair<QString, ScanRange>, 4>& ranges() {
    static const std::array<std::pair<QString, ScanRange>, 4> table{{
        {QStringLiteral("2 weeks"), ScanRange(2, ScanUnit::weeks, false)},
        {QStringLiteral("6 months"), ScanRange(6, ScanUnit::months, false)},
        {QStringLiteral("a year"), ScanRange(1, ScanUnit::years, false)},
        {QStringLiteral("all of it"), ScanRange(1, ScanUnit::years, true)},
    }};
    return table;
}

QString describe(const ScanRange& range) {
    // Presets come first because their wording differs from the counted form below: one year reads
    // "a year", not "1 year".
    for (const auto& [text, preset] : ranges())
        if (preset == range) return text;
    // Without this, a range over the whole mailbox that equals no preset would be described by its
    // amount and unit, as if it were limited.
    if (range.all) return QStringLiteral("all of it");
    QString unit;
    switch (range.unit) {
        case ScanUnit::days:
            unit = QStringLiteral("days");
            break;
        case ScanUnit::weeks:
            unit = QStringLiteral("weeks");
            break;
        case ScanUnit::months:
            unit = QStringLiteral("months");
            break;
        case ScanUnit::years:
            unit = QStringLiteral("years");
            break;
    }
    // Each unit text ends in a plural "s", so dropping the last letter gives the singular: an
    // amount of 1 with "weeks" becomes "1 week".
    if (range.amount() == 1) unit.chop(1);
    return QString::number(range.amount()) + QLatin1Char(' ') + unit;
}

QStringList options(SetupWord word, const ScanRange& initialRange) {
    QStringList texts;
    switch (word) {
        case SetupWord::presence:
            for (const auto& entry : presence()) texts << entry.first;
            break;
        case SetupWord::login:
        case SetupWord::followMail:
        case SetupWord::sort: {
            const auto [yes, no] = flagTexts(word);
            texts << yes << no;
            break;
        }
        case SetupWord::online: {
            const auto [offline, online] = flagTexts(word);
            // The reverse of the order in flagTexts(): there the offline text comes first because
            // it stands for true, while the menu starts with the online one.
            texts << online << offline;
            break;
        }
        case SetupWord::client:
            for (const auto& entry : clients()) texts << entry.first;
            break;
        case SetupWord::usage:
            for (const auto& entry : usages()) texts << entry.first;
            break;
        case SetupWord::starter:
            for (const StarterTracker& starter : StarterTracker::allCases()) texts << starterText(starter);
            texts << nothingYet;
            break;
        case SetupWord::range: {
            bool preset = false;
            for (const auto& [text, range] : ranges()) {
                texts << text;
                preset = preset || range == initialRange;
            }
            // An initial range of 3 months matches no preset, so "3 months" follows "all of it" as
            // a fifth entry; with 6 months the menu keeps its four.
            if (!preset) texts << describe(initialRange);
            break;
        }
    }
    return texts;
}

QString value(SetupWord word, const SetupChoices& c) {
    const auto flag = [word](bool on) {
        const auto [yes, no] = flagTexts(word);
        return on ? yes : no;
    };
    switch (word) {
        case SetupWord::presence:
            return textOf(presence(), c.presence);
        case SetupWord::login:
            return flag(c.startAtLogin);
        case SetupWord::followMail:
            return flag(c.followMail);
        case SetupWord::online:
            return flag(c.offline);
        case SetupWord::client:
            // clients() returns a temporary table. It lives until the call is over, and textOf()
            // returns the text by value, so nothing refers to the table afterwards.
            return textOf(clients(), c.client);
        case SetupWord::usage:
            return textOf(usages(), c.usage);
        case SetupWord::starter:
            return c.starter ? starterText(*c.starter) : nothingYet;
        case SetupWord::sort:
            return flag(c.sort);
        case SetupWord::range:
            return describe(c.range);
    }
    return {};
}

SetupChoices chosen(SetupWord word, const QString& text, const SetupChoices& choices,
                    const ScanRange& initialRange) {
    SetupChoices c = choices;
    // Used only by the yes-or-no words. Everything except the first text counts as false, so
    // "Don't sort" is never compared itself. For the other words flagTexts() gives empty texts and
    // the result is not read.
    const bool first = text == flagTexts(word).first;
    switch (word) {
        case SetupWord::presence:
            pick(presence(), text, c.presence);
            break;
        case SetupWord::login:
            c.startAtLogin = first;
            break;
        case SetupWord::followMail:
            c.followMail = first;
            break;
        case SetupWord::online:
            c.offline = first;
            break;
        case SetupWord::client:
            pick(clients(), text, c.client);
            break;
        case SetupWord::usage:
            pick(usages(), text, c.usage);
            break;
        case SetupWord::starter:
            // Cleared before the search, so the old starter does not survive when "nothing yet" is
            // picked.
            c.starter.reset();
            for (const StarterTracker& starter : StarterTracker::allCases())
                if (starterText(starter) == text) {
                    c.starter = starter;
                    break;
                }
            break;
        case SetupWord::sort:
            c.sort = first;
            break;
        case SetupWord::range: {
            // pick() does not report whether it found a match, and the step after the loop needs
            // to know, so the search is written out here.
            bool found = false;
            for (const auto& [entry, range] : ranges())
                if (entry == text) {
                    c.range = range;
                    found = true;
                    break;
                }
            // Brings back the range that options() added to the menu. If setup began with 3 months
            // and "a year" was picked since, picking "3 months" restores initialRange itself; the
            // text is compared, never parsed into a range.
            if (!found && text == describe(initialRange)) c.range = initialRange;
            break;
        }
    }
    return c;
}

}  // namespace SetupWording

}  // namespace vantel
