// Where the details reader looks for a message: the single selected message, or a
// message of a mailbox listing, found near its listed position and checked against
// what the listing showed of it.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vantel {

struct MessageLocator {
    struct Listing {
        QString accountID;
        bool sent = false;  // the account's sent mailbox rather than its inbox
        int position = 1;   // 1-based, at the time of listing
        std::optional<long long> epochSeconds;
        std::optional<QString> subject;
        std::optional<QString> sender;

        bool operator==(const Listing&) const = default;
    };

    std::optional<Listing> listing;  // none: the selection

    static MessageLocator selection() { return {}; }
    static MessageLocator listed(Listing where) { return {std::move(where)}; }
    bool isSelection() const { return !listing.has_value(); }

    // p, p+1 … p+10, then p-1, p-2, p-3; only positions above 0.
    static std::vector<int> positionsToTry(int around);

    bool operator==(const MessageLocator&) const = default;
};

}  // namespace vantel
