#include "App/Diagnostics/StallRecorder.h"

#include "Support/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace vantel {

QString StallRecorder::defaultFile() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Vantel/Stalls.log");
}

std::unique_ptr<StallRecorder>& StallRecorder::shared() {
    static std::unique_ptr<StallRecorder> recorder;
    return recorder;
}

StallRecorder::StallRecorder(QString file, const Clock& clock)
    : file_(std::move(file)),
      clock_(clock),
      lastAnswer_(clock.monotonicNow()),
      lastAnswerWall_(clock.now()),
      lastTick_(lastAnswer_) {
    QFile stored(file_);
    if (stored.open(QIODevice::ReadOnly)) log_ = StallLog::parse(QString::fromUtf8(stored.readAll()));
    ping = [this] { postPing(); };
}

StallRecorder::~StallRecorder() {
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete thread_;
    }
}

void StallRecorder::start() {
    if (thread_) return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("vantel.stalls"));
    timer_ = new QTimer;
    timer_->setInterval(interval);
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->moveToThread(thread_);
    connect(timer_, &QTimer::timeout, this, &StallRecorder::tick, Qt::DirectConnection);
    connect(thread_, &QThread::started, timer_, qOverload<>(&QTimer::start));
    connect(thread_, &QThread::finished, timer_, &QObject::deleteLater);
    moveToThread(thread_);
    thread_->start(QThread::LowPriority);
}

void StallRecorder::postPing() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QPointer<StallRecorder> self(this);
    const Clock* clock = &clock_;
    // The main thread reads the clock and posts one call back; nothing more.
    QMetaObject::invokeMethod(
        application,
        [self, clock] {
            const auto at = clock->monotonicNow();
            const auto atWall = clock->now();
            if (!self) return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, at, atWall] {
                    if (self) self->answered(at, atWall);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void StallRecorder::tick() {
    const auto now = clock_.monotonicNow();
    // The timer itself did not run (the process was stopped): not a stall of ours.
    if (now - lastTick_ > sleepGap) {
        lastAnswer_ = now;
        lastAnswerWall_ = clock_.now();
    }
    lastTick_ = now;
    if (ping) ping();
    if (log_.tick(lastAnswerWall_, now - lastAnswer_, threshold)) save();
}

void StallRecorder::answered(Clock::MonotonicTime at, Clock::WallTime atWall) {
    // An open stall began at the last answer; answers of pings that piled up during it
    // arrive after the first one and only move the last answer on.
    const bool closed = log_.close(at - lastAnswer_);
    lastAnswer_ = at;
    lastAnswerWall_ = atWall;
    if (closed) save();
}

void StallRecorder::save() {
    try {
        QDir().mkpath(QFileInfo(file_).absolutePath());
        writeFileAtomically(file_, log_.text().toUtf8(), 0600);
    } catch (const std::exception&) {
        // The log in memory goes on; the next save tries again.
    }
}

}  // namespace vantel
