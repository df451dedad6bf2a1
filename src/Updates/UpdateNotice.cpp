/*
 * Builds the offer of an update check from the feed's releases and the running version, and words
 * that offer for the alert. make ranks the usable releases, keeps the ones newer than the running
 * version and gives none when nothing is left. message then writes the stored releases in the
 * order make left them, without sorting again.
 */
#include "Updates/UpdateNotice.h"

#include <algorithm>

namespace vantel {

namespace {

const QString bullet = QStringLiteral("\u2022 ");

}  // namespace

std::optional<UpdateNotice> UpdateNotice::make(const std::vector<ReleaseInfo>& releases,
                                               const SemanticVersion& current) {
    // The pointers refer into the caller's `releases`, so nothing is copied until the offer is
    // settled. A release whose version doesn't parse, or that was withdrawn, can't be offered.
    std::vector<std::pair<SemanticVersion, const ReleaseInfo*>> available;
    for (const ReleaseInfo& release : releases) {
        const auto version = SemanticVersion::parse(release.version);
        if (version && !release.withdrawn) available.emplace_back(*version, &release);
    }
    // Newest first. The stable sort keeps equal versions in feed order, so the one listed first
    // leads.
    std::stable_sort(available.begin(), available.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    std::optional<QString> withdrawn;
    for (const ReleaseInfo& release : releases) {
        // A version that doesn't parse gives an empty optional, which never equals `current`.
        if (release.withdrawn && SemanticVersion::parse(release.version) == current) {
            withdrawn = release.withdrawn;
            break;
        }
    }

    std::vector<std::pair<SemanticVersion, const ReleaseInfo*>> offered;
    for (const auto& pair : available)
        if (pair.first > current) offered.push_back(pair);
    // With 1.5.0 running and withdrawn and 1.4.0 the newest one available, nothing is newer, so
    // 1.4.0 alone is offered.
    if (offered.empty() && withdrawn && !available.empty()) offered.push_back(available.front());
    if (offered.empty()) return std::nullopt;

    UpdateNotice notice;
    notice.version = offered.front().first.description();
    for (const auto& pair : offered) notice.releases.push_back(*pair.second);
    notice.withdrawn = withdrawn;
    notice.download = offered.front().second->download();
    return notice;
}

QString UpdateNotice::message(bool forTeamOwner) const {
    // One release gives "• text"; two or more give "• 1.5.0: text", so each line tells its
    // release.
    const bool prefixed = releases.size() >= 2;
    auto line = [&](const ReleaseInfo& release, const QString& text) {
        return bullet + (prefixed ? release.version + QStringLiteral(": ") : QString()) + text;
    };
    QStringList sections;
    if (withdrawn) sections.append(QStringLiteral("Your version was withdrawn:\n") + *withdrawn);

    QStringList important;
    for (const ReleaseInfo& release : releases)
        for (const QString& text : release.important) important.append(line(release, text));
    if (!important.isEmpty())
        sections.append(QStringLiteral("Before you update:\n") + important.join(QLatin1Char('\n')));

    QStringList news{QStringLiteral("What's new:")};
    for (const ReleaseInfo& release : releases)
        for (const QString& text : release.notes) news.append(line(release, text));
    sections.append(news.join(QLatin1Char('\n')));

    if (forTeamOwner) {
        QStringList teams{QStringLiteral("For your team:")};
        for (const ReleaseInfo& release : releases)
            if (release.teams) teams.append(line(release, *release.teams));
        teams.append(bullet +
                     QStringLiteral(
                         "Members on an older version are marked in Settings \u25B8 Teams \u25B8 Members."));
        sections.append(teams.join(QLatin1Char('\n')));
    }
    return sections.join(QStringLiteral("\n\n"));
}

}  // namespace vantel
