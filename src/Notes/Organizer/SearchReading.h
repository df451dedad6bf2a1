// The store's reading of the search texts on a thread of its own, until a search takes it.
// Private to the organiser store's files: each that makes or ends a store needs it whole.
#pragma once

#include "Notes/Organizer/EmailSearchSource.h"
#include "Notes/Organizer/OrganizerStore.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace vantel {

struct OrganizerStore::SearchReading {
    // Reading (opening a cache, reading a copy), building a large store's cache, or ended.
    enum State : int { reading, building, ended };
    std::thread thread;
    std::atomic<int> state = reading;
    std::atomic<bool> stop = false;
    std::shared_ptr<const std::atomic<bool>> endReads;
    std::unique_ptr<EmailSearchSource> read;
    std::exception_ptr failure;
    bool stopped() const {
        return stop.load(std::memory_order_relaxed) ||
               (endReads && endReads->load(std::memory_order_relaxed));
    }
};

}  // namespace vantel
