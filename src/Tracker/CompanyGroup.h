// The items of one company in a tracker list: never empty, newest activity first.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QString>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace vantel {

// A group's items, read-only. The tracker model's groups point into the one list of items it
// holds, which never changes once made (a new read makes a new one), instead of each group
// copying its items: at 40,000 items a copy was 14 MB. A group made from items of its own
// holds them the same way.
class GroupItems {
    using Pointers = std::vector<const ApplicationSummary*>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ApplicationSummary;
        using difference_type = std::ptrdiff_t;
        using pointer = const ApplicationSummary*;
        using reference = const ApplicationSummary&;

        const_iterator() = default;
        explicit const_iterator(Pointers::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        bool operator==(const const_iterator&) const = default;
        auto operator<=>(const const_iterator&) const = default;

    private:
        Pointers::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = ApplicationSummary;
    using size_type = std::size_t;

    GroupItems() = default;
    GroupItems(std::vector<ApplicationSummary> own) {  // implicit: a group's own items
        auto held = std::make_shared<const std::vector<ApplicationSummary>>(std::move(own));
        items_.reserve(held->size());
        for (const ApplicationSummary& item : *held) items_.push_back(&item);
        holder_ = std::move(held);
    }
    GroupItems(std::initializer_list<ApplicationSummary> own)
        : GroupItems(std::vector<ApplicationSummary>(own)) {}
    // Items of `all`, which must not change while it is held.
    GroupItems(std::shared_ptr<const std::vector<ApplicationSummary>> all, Pointers items)
        : holder_(std::move(all)), items_(std::move(items)) {}

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const ApplicationSummary& operator[](std::size_t n) const { return *items_[n]; }
    const ApplicationSummary& front() const { return *items_.front(); }
    const_iterator begin() const { return const_iterator(items_.cbegin()); }
    const_iterator end() const { return const_iterator(items_.cend()); }

    bool operator==(const GroupItems& other) const {
        if (size() != other.size()) return false;
        for (std::size_t n = 0; n < size(); ++n)
            if (items_[n] != other.items_[n] && *items_[n] != *other.items_[n]) return false;
        return true;
    }

private:
    std::shared_ptr<const std::vector<ApplicationSummary>> holder_;
    Pointers items_;
};

struct CompanyGroup {
    QString id;    // the company key all its items share
    QString name;  // the company name of its first item
    GroupItems applications;

    bool operator==(const CompanyGroup&) const = default;
};

}  // namespace vantel
