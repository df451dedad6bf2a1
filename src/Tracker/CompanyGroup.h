// The items of one company in a tracker list: never empty, newest activity first.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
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
public:
    using Pointers = std::vector<const ApplicationSummary*>;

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
        Pointers items;
        items.reserve(held->size());
        for (const ApplicationSummary& item : *held) items.push_back(&item);
        *this = GroupItems(std::move(held), std::move(items));
    }
    GroupItems(std::initializer_list<ApplicationSummary> own)
        : GroupItems(std::vector<ApplicationSummary>(own)) {}
    // Items of `all`, which must not change while it is held.
    GroupItems(std::shared_ptr<const std::vector<ApplicationSummary>> all, Pointers items)
        : holder_(std::move(all)),
          size_(std::uint32_t(items.size())),
          order_(std::make_shared<const Pointers>(std::move(items))) {}
    // The `size` items from `from` on in `order`, one array the groups of a list share rather
    // than an allocation each (most companies have one item); both must not change.
    GroupItems(std::shared_ptr<const std::vector<ApplicationSummary>> all,
               std::shared_ptr<const Pointers> order, std::size_t from, std::size_t size)
        : holder_(std::move(all)),
          from_(std::uint32_t(from)),
          size_(std::uint32_t(size)),
          order_(std::move(order)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ApplicationSummary& operator[](std::size_t n) const { return *(*order_)[from_ + n]; }
    const ApplicationSummary& front() const { return (*this)[0]; }
    const_iterator begin() const {
        return order_ ? const_iterator(order_->cbegin() + from_) : const_iterator();
    }
    const_iterator end() const { return order_ ? begin() + difference(size_) : const_iterator(); }

    bool operator==(const GroupItems& other) const {
        if (size() != other.size()) return false;
        for (std::size_t n = 0; n < size(); ++n)
            if (&(*this)[n] != &other[n] && (*this)[n] != other[n]) return false;
        return true;
    }

private:
    static std::ptrdiff_t difference(std::size_t n) { return std::ptrdiff_t(n); }

    std::shared_ptr<const std::vector<ApplicationSummary>> holder_;
    std::uint32_t from_ = 0, size_ = 0;
    std::shared_ptr<const Pointers> order_;
};

struct CompanyGroup {
    QString id;    // the company key all its items share
    QString name;  // the company name of its first item
    GroupItems applications;

    bool operator==(const CompanyGroup&) const = default;
};

}  // namespace vantel
