// The model behind filing one email into a tracker by hand: the note window's tracker
// button and its new-item sheet, and the tray's add panel. For the email shown it knows
// the trackers the email can go to, with the email's company's open items in each, and
// the item that holds the email now; it moves the email into an item, starts an item
// with it, and finds the item a new one would duplicate.
//
// Main thread only; every store call runs on the store's thread through the caller.
// Loads never cancel: each `show` takes the next generation and only the load holding
// the latest one writes `targets` and `currentItem`. An action files the email it was
// given, or the one the model holds when it starts; its closing reload uses the email
// the model holds when the action ends, so the lists always describe that email.
// Setters signal only a real change. The model shows no text: its views do.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/Clock.h"
#include "Tracker/StoreCaller.h"

#include <QObject>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class TrackerMenuModel final : public QObject {
    Q_OBJECT
public:
    // One tracker as the menu offers it.
    struct Target {
        TrackerInfo tracker;
        std::vector<ApplicationSummary> items;  // the company's open items; empty without a company
        bool hasStages = false;                 // a new item needs a first stage
        bool operator==(const Target&) const = default;
    };

    // What is filed: an email's identity with the label and company stored with it.
    struct Email {
        std::optional<ResolvedIdentity> identity;
        MessageLabel label;
        std::optional<CompanyIdentity> company;
        bool operator==(const Email&) const = default;
    };

    // Without a store nothing loads and nothing can be filed.
    explicit TrackerMenuModel(std::unique_ptr<StoreCaller> store, const Clock& clock = Clock::system(),
                              QObject* parent = nullptr);
    ~TrackerMenuModel() override;

    const std::vector<Target>& targets() const { return targets_; }
    const std::optional<ApplicationSummary>& currentItem() const { return currentItem_; }
    const std::optional<CompanyIdentity>& company() const { return email_.company; }
    const std::optional<ResolvedIdentity>& identity() const { return email_.identity; }
    const MessageLabel& label() const { return email_.label; }
    // The email the model holds now, as an action would file it.
    const Email& email() const { return email_; }
    qint64 generation() const { return generation_; }
    StoreCaller* store() const { return store_.get(); }

    // Called after each successful action, once its reload has finished.
    std::function<void()> didChange;

    // A store, and an identity that carries a Message-ID (not a header fingerprint).
    bool canFile() const { return canFile(email_); }
    bool canFile(const Email& email) const;
    // "Add to Tracker" while the email is in no item, else "Move to Tracker".
    QString menuTitle() const;

    QCoro::Task<void> show(std::optional<ResolvedIdentity> identity, MessageLabel label,
                           std::optional<CompanyIdentity> company);
    // Loads the shown email's item and targets again, after a change made elsewhere.
    QCoro::Task<void> reload() { return show(email_.identity, email_.label, email_.company); }
    // Moves the email into the item, out of any that held it. `email` none: the one held now.
    QCoro::Task<bool> add(QUuid item, std::optional<Email> email = std::nullopt);
    // Starts an item of that name and company in the tracker, with the email in it (an
    // existing item of the same company and name is reused by the store).
    QCoro::Task<bool> addNew(QUuid tracker, QString name, QString companyName,
                             std::optional<Email> email = std::nullopt);
    // The tracker's unarchived item of that company and name; throws the store's error.
    // `company` is the detected company the key is taken from; none: the one held now.
    QCoro::Task<std::optional<ApplicationSummary>> duplicate(QUuid tracker, QString name, QString companyName,
                                                             std::optional<Email> email = std::nullopt);

    // The key a typed company name is stored under: the detected company's own key when
    // the cleaned name is exactly its name, else "name:" and the folded name.
    static QString companyKey(const QString& cleanedName, const std::optional<CompanyIdentity>& detected);

Q_SIGNALS:
    void targetsChanged();
    void currentItemChanged();
    void companyChanged();

private:
    using Alive = std::shared_ptr<bool>;
    using Step = std::function<void(ApplicationServing&, const QUuid& reference)>;

    QCoro::Task<bool> act(Email email, Step step);
    void setTargets(std::vector<Target> value);
    void setCurrentItem(std::optional<ApplicationSummary> value);
    void setCompany(std::optional<CompanyIdentity> value);

    std::unique_ptr<StoreCaller> store_;
    const Clock* clock_;
    Alive alive_ = std::make_shared<bool>(true);

    std::vector<Target> targets_;
    std::optional<ApplicationSummary> currentItem_;
    Email email_;
    qint64 generation_ = 0;
};

}  // namespace vantel
