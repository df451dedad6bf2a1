// Who wrote about an item: how many different senders, and the person cards written
// about them, newest first; a hint instead when there are none. Read-only.
#pragma once

#include "Notes/Organizer/ItemPeople.h"

#include <QWidget>

#include <vector>

namespace vantel {

class KitLabel;
class SymbolLabel;

class PeopleSection : public QWidget {
    Q_OBJECT
public:
    explicit PeopleSection(const ItemPeople& people, QWidget* parent = nullptr);

    KitLabel* heading() const { return heading_; }
    KitLabel* hint() const { return hint_; }  // absent with cards
    const std::vector<SymbolLabel*>& cards() const { return cards_; }

private:
    KitLabel* heading_;
    KitLabel* hint_ = nullptr;
    std::vector<SymbolLabel*> cards_;
};

}  // namespace vantel
