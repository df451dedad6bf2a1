// Who wrote to a tracker item: the number of distinct senders of its emails and the
// texts of their sender cards, most recently updated first.
#pragma once

#include <QStringList>

namespace vantel {

struct ItemPeople {
    int senders = 0;
    QStringList cards;

    bool operator==(const ItemPeople&) const = default;
};

}  // namespace vantel
