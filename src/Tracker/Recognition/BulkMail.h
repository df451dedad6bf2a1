// Mail sent to many, which the inbox scan leaves out of the trackers however much it
// talks of jobs: newsletters, job alerts and résumé-posting offers. The job-email rules
// read one email as if it were written to the user; a scan walks months of an inbox, where
// such mail says "interview" and "position" as often as real replies do.
//
// What counts, read only from what the scan has of an email (its subject, sender and the
// first 20000 characters of its body, and whether it answers another message):
// - a footer that lets the reader leave a mailing list ("unsubscribe", "email
//   preferences", "view this email in your browser", "you are receiving this"…);
// - a subject written as advertising is, with a run of spaced dots (". . .") or of
//   three or more exclamation or dollar signs;
// - headers that say so (`sentToList`: Precedence bulk or list, List-Id, List-Unsubscribe).
// Never bulk: a reply to another message, mail the user sent, and mail from a hiring
// system that writes on an employer's behalf (those carry list footers of their own).
// Pure; any thread.
#pragma once

#include "Notes/Organizer/EmailText.h"

namespace vantel {

class BulkMail {
public:
    BulkMail() = delete;

    static bool isBulk(const EmailText& email, bool isReply, bool sentToList = false);
    static bool hasListFooter(const QString& body);
    static bool hasAdvertisingSubject(const QString& subject);
};

}  // namespace vantel
