// vantel-mailsim: the mail stand-in that plays the mail client for Vantel on this
// platform. A developer and test tool: it reads only its own fixture and socket.
#include "MailSimCommandLine.h"

int main(int argc, char** argv) {
    return vantel::MailSimCommandLine::main(argc, argv);
}
