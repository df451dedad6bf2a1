// The announcer of tests: keeps every announcement in the order it was posted.
#pragma once

#include "Appearance/Announcements/Announcer.h"

#include <QStringList>

#include <vector>

namespace vantel {

class RecordingAnnouncer final : public Announcer {
public:
    const std::vector<Announcement>& announcements() const { return announcements_; }
    QStringList texts() const {
        QStringList texts;
        for (const auto& announcement : announcements_) texts << announcement.text;
        return texts;
    }
    void clear() { announcements_.clear(); }

protected:
    void deliver(const Announcement& announcement) override { announcements_.push_back(announcement); }

private:
    std::vector<Announcement> announcements_;
};

}  // namespace vantel
