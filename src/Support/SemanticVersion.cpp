/*
 * Turns version texts into three numbers and back. parse splits at the dots and lets piece judge
 * each part, so one bad part rejects the whole text; current sends the build's version through the
 * same check.
 */
#include "Support/SemanticVersion.h"

#include <QHashFunctions>
#include <QStringList>

namespace vantel {

namespace {

std::optional<std::int64_t> piece(const QString& text) {
    // Nine digits at most keep the value under 1,000,000,000, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    // "0" passes, "01" and "00" do not.
    if (text.size() > 1 && text.front() == QLatin1Char('0')) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text) {
    // Empty parts are kept so that "1..2" yields an empty piece and is refused.
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3) return std::nullopt;
    const auto major = piece(pieces[0]);
    const auto minor = piece(pieces[1]);
    const auto patch = piece(pieces[2]);
    if (!major || !minor || !patch) return std::nullopt;
    return SemanticVersion{*major, *minor, *patch};
}

std::optional<SemanticVersion> SemanticVersion::current() {
    return parse(QStringLiteral(VANTEL_VERSION));
}

QString SemanticVersion::description() const {
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.') +
           QString::number(patch);
}

std::size_t qHash(const SemanticVersion& version, std::size_t seed) {
    return qHashMulti(seed, version.major, version.minor, version.patch);
}

}  // namespace vantel
