/*
 * Turns what HomePageRules::emptyState answers for a section into the content of a
 * VantelEmptyState, once, at construction. The button's closure leads back to HomePageRules, with
 * the same section.
 */
#include "Home/Views/HomeEmptyState.h"

#include "Home/Sidebar/HomePageRules.h"

#include <QPointer>

namespace vantel {

namespace {

VantelEmptyState::Content contentFor(HomeModel& model, HomeModel::Section section, bool available,
                                     const std::optional<QString>& text,
                                     std::function<void()> openNoteWindow) {
    const HomePageRules::EmptyState state = HomePageRules::emptyState(section, available, text);
    VantelEmptyState::Content content;
    content.symbol = state.symbol;
    content.title = state.title;
    content.detail = state.detail;
    if (state.button) {
        // The closure can outlive the model, so it holds a QPointer, which turns null when the
        // model is destroyed; a press then does nothing.
        QPointer<HomeModel> home(&model);
        content.action =
            VantelEmptyState::Action{*state.button, std::nullopt, [home, section, openNoteWindow] {
                                         if (home)
                                             HomePageRules::runEmptyAction(*home, section, openNoteWindow);
                                     }};
    }
    return content;
}

}  // namespace

// The content is made by a free function because it is needed before the base class exists.
HomeEmptyState::HomeEmptyState(HomeModel& model, HomeModel::Section section, bool available,
                               const std::optional<QString>& text, std::function<void()> openNoteWindow,
                               QWidget* parent)
    : VantelEmptyState(contentFor(model, section, available, text, std::move(openNoteWindow)), nullptr,
                       parent),
      section_(section) {}

}  // namespace vantel
