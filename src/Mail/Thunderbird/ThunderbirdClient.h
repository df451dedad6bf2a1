// Thunderbird as this run's mail client: the link to our add-on, the reader that
// answers every mail reading through it, and the client record the readers use
// (ChosenMailClient). Made once at launch on the GUI thread when no mail stand-in
// answers; lives for the rest of the process.
#pragma once

#include "Mail/ChosenMailClient.h"
#include "Mail/Thunderbird/ThunderbirdLink.h"
#include "Mail/Thunderbird/ThunderbirdProcess.h"
#include "Mail/Thunderbird/ThunderbirdReader.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace vantel {

class ThunderbirdClient final : public QObject {
    Q_OBJECT
public:
    // How long a message to show waits for Thunderbird, started for it, to connect.
    static constexpr std::chrono::seconds openWait{60};

    explicit ThunderbirdClient(QObject* parent = nullptr);
    ~ThunderbirdClient() override;

    ThunderbirdLink& link() { return link_; }
    ThunderbirdReader& reader() { return *reader_; }
    ChosenMailClient::Client client();

    // Shows the message in Thunderbird: at once while the add-on is connected, else
    // once it connects, starting Thunderbird when it is not running.
    void open(const QString& messageID);
    // The automation status of ChosenMailClient: allowed while the add-on is connected,
    // not asked yet while Thunderbird starts, denied while it runs without the add-on.
    // Asking waits for a starting Thunderbird's add-on. May block; never call it on the
    // GUI thread when asking.
    MailAutomationAccess status(bool askUserIfNeeded);
    // How the connection stands, in plain words, for diagnostics.
    QString connection();

private:
    void openPending();
    // Reads, off the GUI thread, which Thunderbird's window is in front.
    void watchFront();

    ThunderbirdLink link_;
    std::shared_ptr<ThunderbirdProcess> process_ = std::make_shared<ThunderbirdProcess>();
    std::shared_ptr<ThunderbirdReader> reader_;
    std::optional<QString> pendingOpen_;
    QTimer pendingExpiry_;
    struct Front;
    std::shared_ptr<Front> front_;
    QTimer frontTimer_;
};

}  // namespace vantel
