/*
 * Lets exemptions speak first: a reply or a hiring-system sender ends the check with no, and only
 * after that can the list flag, the subject or the footer say yes.
 */
#include "Tracker/Recognition/BulkMail.h"

#include "Notes/Threads/CompanyDetector.h"
#include "Support/TextRegex.h"
#include "Tracker/Recognition/InternshipRules.h"

namespace vantel {

bool BulkMail::hasListFooter(const QString& body) {
    static const TextRegex footer(QStringLiteral(
        R"((?i)\b(?:unsubscribe|opt[ -]?out of (?:these|this|our|future|all)|manage (?:your )?(?:email |e-mail |subscription |mailing |notification )?preferences|update your (?:email |e-mail |subscription )?preferences|email preferences|view (?:this (?:email|message|newsletter) |it )?(?:in|on) (?:your |a )?(?:web )?browser|no longer wish to receive|(?:you're|you are) receiving this|you received this (?:email|e-mail|message|newsletter) because|this (?:email|e-mail|message) was sent to)\b)"));
    return footer.containsMatch(body);
}

bool BulkMail::hasAdvertisingSubject(const QString& subject) {
    // Three dots count only with whitespace between them, so a plain "..." passes, as do "!!" and
    // "$$".
    static const TextRegex shape(QStringLiteral(R"((?:\.\s+){2,}\.|!{3,}|\${3,})"));
    return shape.containsMatch(subject);
}

bool BulkMail::isBulk(const EmailText& email, bool isReply, bool sentToList) {
    if (isReply) return false;
    if (const auto host = InternshipRules::senderHost(email.senderLine)) {
        const QString domain = CompanyDetector::registrableDomain(*host);
        // The full host is tried as well, so an entry that names a subdomain still matches.
        if (CompanyDetector::hiringSystems().contains(domain) ||
            CompanyDetector::hiringSystems().contains(*host))
            return false;
    }
    // The body is cut and searched last, only when the flag and the subject have said nothing.
    return sentToList || hasAdvertisingSubject(InternshipRules::subjectText(email)) ||
           hasListFooter(InternshipRules::bodyText(email));
}

}  // namespace vantel
