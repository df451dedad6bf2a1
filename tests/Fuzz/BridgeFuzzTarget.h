// One execution of the bridge fuzzer: an input read as the listener reads it, once in
// one piece and once split into the given reads, with handlers that accept every post
// and read it as the app does (selection readings, dates, account keys, scan records).
// A crash or a sanitizer report ends the process; everything else that must hold is
// checked here and reported as a sentence.
#pragma once

#include "Doubles/InMemoryDefaults.h"
#include "Mail/Bridge/BridgeSelectionSource.h"
#include "Mail/Bridge/OutlookBridge.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vantel::fuzz {

class Target {
public:
    Target();

    // None when every check held, else what went wrong.
    std::optional<std::string> run(const QByteArray& input, const QList<qsizetype>& cuts);

    // How often each status was answered.
    const std::map<int, std::uint64_t>& statuses() const { return statuses_; }

private:
    ManualClock clock_;
    std::shared_ptr<InMemoryDefaults> defaults_ = std::make_shared<InMemoryDefaults>();
    std::shared_ptr<BridgeSelectionSource> outlook_;
    OutlookBridge::Handlers handlers_;
    std::map<int, std::uint64_t> statuses_;
};

}  // namespace vantel::fuzz
