// The command line of vantel-mailsim, the mail stand-in for developers and tests:
//
//   vantel-mailsim serve FIXTURE.json     play the mail client until "quit"
//   vantel-mailsim select ROWID...        select one message, or several
//   vantel-mailsim clear                  select nothing
//   vantel-mailsim running on|off         the client runs / has quit
//   vantel-mailsim permission allowed|refused|undetermined
//   vantel-mailsim delay MS               hold every reading's reply back
//   vantel-mailsim error CODE NUMBER      fail the fields of a code ("mact", "subj",
//                                         "trcp", ...; MailSimModel.h) with NUMBER; 0 clears
//   vantel-mailsim grow-during-listing on|off
//                                         the next mailbox listing sees a new message
//                                         arrive while it reads (answers "changed")
//   vantel-mailsim deliver ACCOUNT MAILBOX SUBJECT SENDER [SECONDS]
//                                         a new newest message (dated now unless
//                                         given); prints its row id
//   vantel-mailsim delete ROWID           the message is gone
//   vantel-mailsim reset                  all faults off (the selection stays)
//   vantel-mailsim state                  print the state as JSON
//   vantel-mailsim quit                   stop the stand-in
#pragma once

#include <QByteArray>
#include <QStringList>

namespace vantel {

class MailSimCommandLine {
public:
    struct Output {
        int status = 0;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    static int main(int argc, char** argv);
    // Every form but "serve".
    static Output run(const QStringList& arguments);

private:
    static int serve(int argc, char** argv, const QString& fixturePath);
};

}  // namespace vantel
