// How this desktop's mail clients take the places the mail interfaces were made for.
//
// The interfaces stay as they were shaped for a mail app reached by a helper process: a
// reading is asked (MailReading, in place of a script text), a reader answers it within
// a deadline (MailReader, in place of the script runner) and every ending is one
// RunnerOutcome: the reply text (built by MailReply and read by MailProvider, the
// details reader, the aliases and the scan source), a time-out, a failure to ask, or why
// the client gave no answer (MailClientFailure). Two readers answer on Linux, chosen
// once at launch (ChosenMailClient):
//   ThunderbirdReader (Mail/Thunderbird)  our add-on in Thunderbird, over native
//                                         messaging; the host mode of our own executable
//                                         (MailHost) stands where the helper mode stood
//   StandInReader                         vantel-mailsim, the tests' mail client, over
//                                         its socket; the stand-in answers with typed
//                                         values (StandInAnswers) and the reader
//                                         builds the reply with MailReply, as
//                                         Thunderbird's reader does from the add-on's
// Both pass one contract table (tests/Mail/Thunderbird/MailReaderContractTests.cpp).
//
// What a Linux reader can fail with: for a whole reading a MailClientFailure, or the
// numbers MailAccess::couldNotStart (-1) and MailAccess::unreadableReply (-3); for one
// property MailReply::noSuchProperty (-1728) or MailReply::noTextOrDate (-1700). No other
// error number reaches a reading.
//
// Where a name of the interfaces stays, it stays on purpose: each constant below says
// what it means here, and code uses the constant rather than the name.
#pragma once

#include "Mail/MailClient.h"

#include <array>

namespace vantel::LinuxMailLayer {

// "Mail" to the shell (front app, client switching, snapping): Thunderbird is the mail app.
inline constexpr const char* mailApplicationID = "com.apple.mail";

// Thunderbird's executables: each of them is that application.
inline constexpr std::array<const char*, 2> thunderbirdExecutables{"thunderbird", "thunderbird-bin"};

// "Follow the mail app" follows Thunderbird (or the stand-in); stored settings keep "appleMail".
inline constexpr MailClient desktopMailClient = MailClient::appleMail;

// The local model's switch keeps the on-device model's key, so stored and forced values hold.
inline constexpr const char* localModelSwitchKey = "tobrenz.pref.tracker.useAppleModel";

}  // namespace vantel::LinuxMailLayer
