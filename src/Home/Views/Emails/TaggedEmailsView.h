// The page of one tag: the header ("Tag", its name, its stored email count), a hairline,
// then every email carrying the tag, oldest first, each with its tag panel ("Tags…" or a
// double-click), follow-up entries, add-to-list and "Open in Mail". Blank while the
// selected tag is not among the loaded tags. Follows every reload. Main thread only.
#pragma once

#include "Home/Views/Emails/EditingKey.h"
#include "Home/Views/Emails/EmailListServices.h"

#include <QWidget>

namespace vantel {

class HomeEmailList;
class VantelPageHeader;

class TaggedEmailsView final : public QWidget {
    Q_OBJECT
public:
    explicit TaggedEmailsView(EmailListServices services, QWidget* parent = nullptr);

    VantelPageHeader* header() const { return header_; }
    HomeEmailList* list() const { return list_; }
    // Whether the page shows (a selected tag among the loaded ones).
    bool showsTag() const { return shows_; }

private:
    void update();

    EmailListServices services_;
    EditingKey editing_;
    QWidget* page_;
    VantelPageHeader* header_;
    HomeEmailList* list_;
    bool shows_ = false;
};

}  // namespace vantel
