// What every email list, menu, panel and page around one email shares: the Home model
// every change goes through, the window's view settings (the four row settings and the
// advanced-organising switch, read live), the clock for "now", the reply snippets, and
// the prompt and alert seams tests answer. Main thread only; the hosts outlive the views.
#pragma once

#include "Appearance/Alerting.h"
#include "Appearance/Views/NamePrompting.h"
#include "Home/Model/HomeModel.h"
#include "Support/Clock.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <utility>

class QClipboard;

namespace vantel {

class HomeViewSettings;
class TemplatesModel;

struct EmailListServices {
    HomeModel* home = nullptr;
    HomeViewSettings* settings = nullptr;
    const Clock* clock = &Clock::system();
    TemplatesModel* snippets = nullptr;  // none: no "Copy Follow-up"
    NamePrompting* prompting = &NamePrompting::dialogs();
    Alerting* alerting = nullptr;     // none: the desktop's message boxes
    QClipboard* clipboard = nullptr;  // none: the application's
};

// Starts `call(home)` in a task of its own on the main thread; nothing once the model is
// gone. The caller neither waits nor sees a failure: failed writes set actionFailed.
template <typename Call>
void startOnHome(HomeModel& home, Call call) {
    [](QPointer<HomeModel> model, Call body) -> QCoro::Task<void> {
        if (!model) co_return;
        auto running = body(*model);
        co_await running;
    }(QPointer<HomeModel>(&home), std::move(call));
}

}  // namespace vantel
