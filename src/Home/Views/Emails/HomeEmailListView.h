// A Home list page around one email list: an optional header and the count heading as
// the list's first row (they scroll with the emails, see ScrollingLead), single
// selection by TodayPick, and Return opening the selected email's panel (through the
// page's editing key, shared with the list). The Waiting and Pinned pages, search results
// and the saved-view pages are such pages. The rows can follow the model: given a
// source, the page asks it again after every reload of the lists it names.
// Main thread only.
#pragma once

#include "Home/Views/Emails/EditingKey.h"
#include "Home/Views/Emails/HomeEmailList.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vantel {

class HomeEmailListView : public QWidget {
    Q_OBJECT
public:
    // `header` (may be null) becomes the page's; `title` names the rows' section.
    HomeEmailListView(EmailListServices services, std::optional<QString> title, std::vector<ThreadItem> items,
                      bool quickActions, QWidget* header, QWidget* parent = nullptr);

    // "1 email", "12 emails", "0 emails".
    static QString countText(int count);

    // Reads the rows again from `source` whenever `home` emits one of `signals`.
    void follow(std::function<std::vector<ThreadItem>()> source, std::vector<void (HomeModel::*)()> signals);

    HomeEmailList* list() const { return list_; }
    EditingKey& editing() { return editing_; }
    QWidget* header() const { return header_; }
    void setHeader(QWidget* header);

protected:
    EmailListServices services_;

private:
    EditingKey editing_;
    QVBoxLayout* column_;
    QWidget* header_ = nullptr;
    HomeEmailList* list_;
};

// The search results page: "1 email" / "N emails" over the matches, or, with none, the
// lines that say nothing matched and how to narrow a search. Follows the model's search.
class HomeSearchResultsView final : public HomeEmailListView {
    Q_OBJECT
public:
    static QString helpLine();

    explicit HomeSearchResultsView(EmailListServices services, QWidget* parent = nullptr);

    // The no-match lines, shown only while nothing matches.
    QWidget* noMatch() const { return noMatch_; }

private:
    void update();

    QWidget* noMatch_;
    class KitLabel* noMatchText_;
};

}  // namespace vantel
