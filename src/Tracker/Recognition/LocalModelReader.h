// The smart reader over the local model: one fixed question per email, answered in four
// lines (company, role, stage, deadline) and read by parse(). Every question stands alone,
// and one that takes longer than 20 seconds gives no answer.
#pragma once

#include "LocalModel/LocalModelClient.h"
#include "Tracker/Recognition/SmartReader.h"

#include <QTimeZone>

namespace vantel {

class Timers;

class LocalModelReader final : public SmartReader {
public:
    static constexpr double timeLimitSeconds = 20.0;
    static const QString instructions;

    explicit LocalModelReader(LocalModelAsking ask, Timers* timers = nullptr,
                              QTimeZone zone = QTimeZone::systemTimeZone());

    QCoro::Task<std::optional<SmartReading>> read(const EmailText& email) override;

    static QString prompt(const EmailText& email);
    // The model's answer, line by line; lines that do not fit are ignored.
    static SmartReading parse(const QString& answer, const QTimeZone& zone);

private:
    LocalModelAsking ask_;
    Timers* timers_;
    QTimeZone zone_;
};

}  // namespace vantel
