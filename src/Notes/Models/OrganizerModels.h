// The organiser models the environment builds once and hands to the note window: the
// two message organiser models (the editor's and the saved note's), the lists model,
// the status board and the sidebar navigation. The environment owns them; the note
// window reads only `editor`.
#pragma once

namespace vantel {

class ChainsListModel;
class MessageOrganizerModel;
class SidebarNavigation;
class TrackerModel;

struct OrganizerModels {
    MessageOrganizerModel* editor = nullptr;
    MessageOrganizerModel* saved = nullptr;
    ChainsListModel* chains = nullptr;
    TrackerModel* tracker = nullptr;
    SidebarNavigation* navigation = nullptr;
};

}  // namespace vantel
