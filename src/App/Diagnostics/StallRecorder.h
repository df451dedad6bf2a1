// The watchdog of the main thread: a timer on a thread of its own fires every half
// second and posts a ping to the main thread; a ping not answered for over a second
// opens a stall (written at once, "still stalled"), and the next answer closes it with
// its length. Lengths are measured on the monotonic clock; starts are wall times. The
// log file is replaced atomically, only when a stall opens or closes.
//
// Create and start it on the main thread; there is no stop. Its state lives on its own
// thread; the main thread only reads the clock and posts the answer back.
#pragma once

#include "App/Diagnostics/StallLog.h"
#include "Support/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace vantel {

class StallRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{500};
    static constexpr std::chrono::milliseconds threshold{1000};
    static constexpr std::chrono::milliseconds sleepGap{2000};

    // $XDG_DATA_HOME/Vantel/Stalls.log (else ~/.local/share/Vantel/Stalls.log).
    static QString defaultFile();
    // The one recorder of the process, once the launch made it.
    static std::unique_ptr<StallRecorder>& shared();

    // Reads the file; writes nothing yet.
    explicit StallRecorder(QString file, const Clock& clock = Clock::system());
    ~StallRecorder() override;

    // Moves the recorder to its own thread and starts the timer there.
    void start();

    // One timer firing; on the recorder's thread (tests call it directly).
    void tick();
    // The main thread's answer to a ping, taken on the main thread.
    void answered(Clock::MonotonicTime at, Clock::WallTime atWall);

    // A copy of the log; on the recorder's thread, or before start().
    StallLog log() const { return log_; }

    // Posts the ping that answered() will receive; overridable for tests.
    std::function<void()> ping;

private:
    void save();
    void postPing();

    QString file_;
    const Clock& clock_;
    StallLog log_;
    Clock::MonotonicTime lastAnswer_;
    Clock::WallTime lastAnswerWall_;
    Clock::MonotonicTime lastTick_;
    QThread* thread_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace vantel
