// The demo database's made-up content and the steps that seed it: companies with their
// emails and notes, tracker items and emails waiting for a reply, all dated relative to
// one reference time taken at launch. Every demo email has the account "ACCT-1" and a
// Message-ID of a step letter, its indexes joined by "-" and "@x"; the selected demo
// message is the first company's email 3, so its emails, notes and the selection meet
// in one thread.
//
// The steps await the stores' own threads in order; seed() runs them all and ends
// quietly at the first failure, keeping what was stored before.
#pragma once

#include "Mail/SelectedMessage.h"
#include "Notes/Organizer/ApplicationStage.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/Actor.h"
#include "Support/Clock.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace vantel {

class NoteStoring;
class OrganizerStore;

class DemoSeeding {
public:
    // One email filed into a tracker item by the tracker step, with its reading.
    struct Filing {
        int item = 0;  // 0 to 23 intern items, then 0 to 10 other jobs
        bool intern = true;
        QString messageID;
        CompanyIdentity company;
        QString role;
        ApplicationStage stage = ApplicationStage::applied;
        Clock::WallTime mailDate;
        std::optional<Clock::WallTime> deadline;
        bool operator==(const Filing&) const = default;
    };

    static inline const QString account = QStringLiteral("ACCT-1");
    static inline const QString recruiter =
        QStringLiteral("Maya Lindqvist <maya.lindqvist@northwind.example>");

    // The four companies of the threads step: the first, then Part B's three.
    static const QStringList& threadCompanies();
    // The 24 intern companies: 0 is the first company, 1, 4 and 5 are Part B's.
    static const QStringList& internCompanies();
    static const QStringList& otherEmployers();

    static QString messageID(QChar letter, int index);
    static QString messageID(QChar letter, int first, int second);
    static ResolvedIdentity identity(const QString& messageID);
    static CompanyIdentity company(const QString& name);
    static SelectedMessage selectedMessage(Clock::WallTime now);
    static QString selectedNote();

    // The 73 filings of the tracker step in filing order (51 intern, then 22 others).
    static std::vector<Filing> internshipFilings(Clock::WallTime now);

    static QCoro::Task<void> threads(Actor<OrganizerStore>& organizer, NoteStoring& notes,
                                     Clock::WallTime now);
    static QCoro::Task<void> internships(Actor<OrganizerStore>& organizer, Clock::WallTime now);
    static QCoro::Task<void> waiting(Actor<OrganizerStore>& organizer, NoteStoring& notes,
                                     const QString& databasePath, Clock::WallTime now);

    // The whole seeding over the database the note store has opened: the three steps,
    // then the longer note of the selected message.
    static QCoro::Task<void> seed(QString databasePath, NoteStoring& notes, Clock::WallTime now);
    // seed() started now; the future finishes when it ended, however it ended.
    static QFuture<void> start(const QString& databasePath, NoteStoring& notes, Clock::WallTime now);
};

}  // namespace vantel
