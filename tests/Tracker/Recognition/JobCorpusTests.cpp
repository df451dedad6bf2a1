/*
 * Runs each row of a labelled JSON Lines corpus through the reader and compares the result with
 * the row's job, stage and role labels. Disagreements are collected instead of failing on the
 * spot, so one run shows up to 40 of them with their line numbers. Only a corpus that can't be
 * opened or a line that isn't valid JSON ends the test early.
 */
#include "Tracker/Recognition/InternshipReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vantel;

namespace {

// An absent key, a null and a non-string value all give nullopt, while an empty string stays a
// value.
std::optional<QString> field(const QJsonObject& row, const char* name) {
    const QJsonValue value = row.value(QLatin1String(name));
    if (value.isString()) return value.toString();
    return std::nullopt;
}

QString shown(const std::optional<QString>& text) {
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : "none";
}

}  // namespace

// Every labelled email of the benchmark corpus, through the reader as the filer calls it.
TEST(JobCorpus, TheReaderAgreesWithEveryLabel) {
    QFile file(test::sourceDir() + "/bench/Fixtures/job-corpus.jsonl");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "run scripts/make-job-corpus";
    ManualClock clock(Clock::WallTime(std::chrono::milliseconds(
        QDateTime::fromString(QStringLiteral("2026-03-02T09:00:00Z"), Qt::ISODate).toMSecsSinceEpoch())));
    InternshipReader reader(nullptr, [] { return false; }, clock, [] { return QTimeZone("Europe/Berlin"); });

    QStringList disagreements;
    int rows = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++rows;
        QJsonParseError error;
        const QJsonObject row = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "line " << rows;
        EmailText email;
        email.subject = field(row, "subject");
        email.senderLine = field(row, "from");
        email.body = field(row, "body");
        if (const auto date = field(row, "date"))
            email.date = Clock::WallTime(
                std::chrono::milliseconds(QDateTime::fromString(*date, Qt::ISODate).toMSecsSinceEpoch()));

        const auto reading = QCoro::waitFor(reader.read(email));
        const QString where = QStringLiteral("line %1 (%2): ").arg(rows).arg(shown(email.subject));
        const bool job = row.value("job").toBool();
        // A missing job label counts as false. A row that is wrong here is reported once, as there
        // is no reading or no label to compare further.
        if (reading.has_value() != job) {
            disagreements << where + (job ? "not read as a job email" : "read as a job email");
            continue;
        }
        if (!reading) continue;
        const auto stage = field(row, "stage");
        const auto readStage = reading->stage ? std::optional(rawValue(*reading->stage)) : std::nullopt;
        if (readStage != stage)
            disagreements << where + "stage " + shown(readStage) + ", labelled " + shown(stage);
        // Stage is compared on every job row, so a row without one demands that none is read. Role
        // is compared only where the key exists: a null role demands none, an absent key leaves it
        // unchecked.
        if (row.contains("role") && reading->role != field(row, "role"))
            disagreements << where + "role " + shown(reading->role) + ", labelled " +
                                 shown(field(row, "role"));
    }
    // Without this floor a truncated corpus would pass with an empty list.
    EXPECT_GE(rows, 9000);
    EXPECT_TRUE(disagreements.isEmpty()) << disagreements.size() << " disagreements, the first:\n"
                                         << disagreements.mid(0, 40).join('\n').toStdString();
}
