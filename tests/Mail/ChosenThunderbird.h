// Thunderbird as the chosen mail client for one test, without a link behind it: texts and
// pages read as they do for Thunderbird. `installed` says whether Thunderbird is
// installed, `switchedOff` whether it holds the add-on switched off, `advice` what the
// user does next. The stand-in is chosen again afterwards.
#pragma once

#include "Mail/ChosenMailClient.h"

namespace vantel::test {

struct ChosenThunderbird {
    ChosenThunderbird() {
        ChosenMailClient::Client thunderbird;
        thunderbird.kind = ChosenMailClient::Kind::thunderbird;
        thunderbird.name = QStringLiteral("Thunderbird");
        thunderbird.installed = [this] { return installed; };
        thunderbird.switchedOff = [this] { return switchedOff; };
        thunderbird.advice = [this] { return advice; };
        ChosenMailClient::choose(thunderbird);
    }
    ~ChosenThunderbird() { ChosenMailClient::choose({}); }
    ChosenThunderbird(const ChosenThunderbird&) = delete;
    ChosenThunderbird& operator=(const ChosenThunderbird&) = delete;

    bool installed = true;
    bool switchedOff = false;
    QString advice;
};

}  // namespace vantel::test
