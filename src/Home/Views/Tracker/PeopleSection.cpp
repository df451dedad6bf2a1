/*
 * Lays out a heading, an optional hint and one label per card, all in the constructor. Nothing
 * updates them later, so changed people need a new section.
 */
#include "Home/Views/Tracker/PeopleSection.h"

#include "Home/Views/Tracker/SectionKit.h"
#include "Home/Views/Tracker/TrackerItemWords.h"

#include <QVBoxLayout>

namespace vantel {

PeopleSection::PeopleSection(const ItemPeople& people, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    heading_ = sectionHeading(TrackerItemWords::peopleHeading(people.senders), this);
    column->addWidget(heading_);
    // The heading counts senders while this looks at cards, so an item with three senders and no
    // cards shows both that heading and the hint.
    if (people.cards.isEmpty()) {
        hint_ = new KitLabel(TrackerItemWords::peopleHint(), VantelStyle::TextStyle::caption,
                             VantelTheme::Token::inkSecondary, QFont::Normal, this);
        column->addWidget(hint_);
    }
    for (const QString& card : people.cards) {
        auto* label = new SymbolLabel(QStringLiteral("person.text.rectangle"), card,
                                      VantelStyle::TextStyle::callout, VantelTheme::Token::ink, true, this);
        // Kept in the order given; the section owns the labels as their parent, and the vector
        // only points to them.
        cards_.push_back(label);
        column->addWidget(label);
    }
}

}  // namespace vantel
