// One signal for every write to the stored data, whichever window, command or service
// made it: each store's worker thread looks at its connection after every call it runs,
// and a call that wrote rows wakes the owner's thread. Writes close together give one
// signal, so the readers reload once for a burst.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

namespace vantel {

class StoredDataChanges final : public QObject {
    Q_OBJECT
public:
    // How long a burst of writes is gathered before the signal.
    static constexpr int gatherMilliseconds = 60;

    explicit StoredDataChanges(QObject* parent = nullptr);
    ~StoredDataChanges() override;

    // A watch for one connection, to be run on that connection's own thread after each
    // call; its first run only notes where the connection stands.
    std::function<void(sqlite3*)> watch();
    // Any thread: something was written.
    void post();
    // Any thread: how many calls that wrote have been seen. A reader that starts after
    // reading N sees every one of those N writes.
    std::uint64_t writes() const { return relay_->writes.load(); }
    // The same count for a reader on another thread, which may outlive this object.
    std::function<std::uint64_t()> counter() const {
        return [relay = relay_] { return relay->writes.load(); };
    }

Q_SIGNALS:
    void changed();

private:
    struct Relay {
        std::mutex mutex;
        StoredDataChanges* target = nullptr;
        std::atomic<bool> pending = false;
        std::atomic<std::uint64_t> writes = 0;
    };
    std::shared_ptr<Relay> relay_;
};

}  // namespace vantel
