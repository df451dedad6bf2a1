// The page of one tag: the header ("Tag", its name, its stored email count), a hairline,
// then the emails carrying the tag, oldest first, as timeline rows (a page more read as the
// rows scrolled to near the end of those read): each with its panel
// ("Tags…", a double-click or Return), follow-up entries, add-to-list and "Open in Mail".
// Blank while the selected tag is not among the loaded tags. Follows every reload.
// Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Views/Emails/EmailListServices.h"

#include <QWidget>

#include <optional>

namespace vantel {

class TimelineList;
class TimelinePanels;
class VantelPageHeader;

class TaggedEmailsView final : public QWidget {
    Q_OBJECT
public:
    explicit TaggedEmailsView(EmailListServices services, QWidget* parent = nullptr);

    VantelPageHeader* header() const { return header_; }
    TimelineList* timeline() const { return timeline_; }
    TimelinePanels* panels() const { return panels_; }
    // Whether the page shows (a selected tag among the loaded ones).
    bool showsTag() const { return shows_; }
    MenuCommands rowMenu(const ThreadItem& email);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void update();
    void readFurther();
    std::optional<ThreadItem> itemOf(const QUuid& id) const;
    bool advanced() const;

    EmailListServices services_;
    QWidget* page_;
    VantelPageHeader* header_;
    QWidget* divider_;
    TimelineList* timeline_;
    TimelinePanels* panels_;
    bool shows_ = false;
    bool readingFurther_ = false;
};

}  // namespace vantel
