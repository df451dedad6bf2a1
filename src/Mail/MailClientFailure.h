// Why a mail client gave no answer, whichever client it is. The readers turn these into
// their own states (not running, permission denied, timed out, an unreadable answer).
#pragma once

namespace vantel {

enum class MailClientFailure {
    notRunning,    // the client is not running
    notConnected,  // it runs, but nothing of ours in it answers (Thunderbird without our add-on)
    starting,      // it has just started: ours in it has not had its chance to connect yet
    timedOut,      // no answer in time
    refused,       // the client does not let us read it
    unreadable,    // it answered something no reader can read
};

}  // namespace vantel
