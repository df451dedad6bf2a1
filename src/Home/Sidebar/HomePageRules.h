// What the Home window's frame shows for the models' current state, derived without
// widgets: which page, its window title and page key, the failure notice, the toolbar's
// page item, the email-count and item-count subtitles, the empty state's texts and
// button, and the tracker page's layout. The views only lay these out.
// Main thread only (reads the models).
#pragma once

#include "Home/Model/HomeModel.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantel {

class InternshipsModel;

namespace HomePageRules {

using Section = HomeModel::Section;

// The page the column shows.
enum class Page {
    search,
    today,
    waiting,
    pinned,
    companies,
    company,
    tracker,
    collectionsEmpty,
    collection,
    tagsEmpty,
    tag,
    savedView,
    smartList,
    viewsEmpty,
};
Page page(const HomeModel& home);

QString title(const HomeModel& home, const InternshipsModel& trackers);
QString pageKey(const HomeModel& home, const InternshipsModel& trackers, const QString& trackerLayout);

enum class Notice { none, refused, actionFailed, loadFailed };
Notice notice(const HomeModel& home, const InternshipsModel& trackers);
QString noticeText(Notice notice, const InternshipsModel& trackers);
// "Dismiss": both write flags cleared (a flag already clear is left alone).
void dismiss(HomeModel& home, InternshipsModel& trackers);

// The toolbar's one page item, after New Note and Open Quickly.
enum class PageItem { none, customizeToday, companyReturn, trackerReturn, layoutPicker };
PageItem pageItem(const HomeModel& home, const InternshipsModel& trackers);
// "Back to " and the shown tracker's name, else "the tracker".
QString trackerReturnHelp(const InternshipsModel& trackers);
// The company return: no company, no tag filter, no emails.
void closeCompany(HomeModel& home);

// "1 email", "12 emails"; none for 0.
std::optional<QString> emailCount(int count);
// "1 item", "25 items"; none for 0.
std::optional<QString> itemCount(int count);
int shownItems(const InternshipsModel& trackers);

// The tracker page's layout view for the stored text: the chart only on the built-in tracker.
enum class TrackerLayout { list, board, chart };
TrackerLayout trackerLayout(const QString& stored, bool isInternships);

// The Home empty state.
struct EmptyState {
    QString symbol;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> button;
};
QString emptyMessage(Section section, bool available, const std::optional<QString>& text);
// The message cut at its first ". ": the title keeps the full stop, the detail the rest.
EmptyState emptyState(Section section, bool available, const std::optional<QString>& text);
// What the empty state's button does.
void runEmptyAction(HomeModel& home, Section section, const std::function<void()>& openNoteWindow);

}  // namespace HomePageRules

}  // namespace vantel
