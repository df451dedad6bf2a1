// Merging companies: a backup company lands on the live company of its company key; an
// email already filed into a company stays there; a key that is already an alias of a
// live company keeps leading to it.
#include "Backup/RestoreWriters.h"

namespace vantel::restore {

// Runs in three passes whose order matters: companies first, filling merged.companies with the
// live id for each backup id, then email memberships and aliases, which are both translated
// through that map. The caller must have filled refMap already, and it passes the returned map on
// to later merge steps.
ThreadMerge mergeThreads(const ValidatedBackup& b, const IdMap& refMap, Db& db) {
    IdSet liveIds, liveKeys, aliasKeys;
    std::unordered_map<std::string, std::string> byKey;
    db.query(QStringLiteral("SELECT id, company_key FROM threads"), {}, [&](const Db::Row& r) {
        const std::string id = s(r.text(0).value_or(QString()));
        liveIds.insert(id);
        if (const auto key = r.text(1)) {
            byKey[s(*key)] = id;
            liveKeys.insert(s(*key));
        }
        return 0;
    });
    for (auto& key : texts(db, QStringLiteral("SELECT company_key FROM thread_aliases")))
        aliasKeys.insert(std::move(key));
    const IdSet aliasKeysAtStart = aliasKeys;

    ThreadMerge merged;
    {
        Statement insert(
            db,
            "INSERT INTO threads (id, name, company_key, domain, name_is_custom, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // A company with a key is matched by key alone, even if its id is live; one without a key
        // is matched by id alone. Inserted keys join byKey, so a second backup company with the
        // same key maps to the first one's row.
        for (const auto& r : b.threads) {
            if (r.companyKey) {
                if (const auto found = byKey.find(*r.companyKey); found != byKey.end()) {
                    merged.companies[r.id] = found->second;
                    continue;
                }
            } else if (liveIds.contains(r.id)) {
                merged.companies[r.id] = r.id;
                continue;
            }
            const std::string id = idOrFresh(r.id, liveIds);
            // If key K is already an alias of live company L, a backup company holding K still
            // gets its own row, but with a null key and name_is_custom set to 1, so K goes on
            // resolving to L.
            const bool keyIsAlias = r.companyKey && aliasKeysAtStart.contains(*r.companyKey);
            const OptText key = keyIsAlias ? std::nullopt : r.companyKey;
            put(insert, id, r.name, key, r.domain, keyIsAlias ? 1 : (r.nameIsCustom != 0 ? 1 : 0),
                r.createdAt, r.updatedAt);
            merged.companies[r.id] = id;
            ++merged.added;
            if (key) {
                byKey[*key] = id;
                liveKeys.insert(*key);
            }
        }
    }
    {
        Statement item(
            db,
            "INSERT OR IGNORE INTO thread_items (email_reference_id, thread_id, source, added_at) VALUES "
            "(?, ?, ?, ?)");
        for (const auto& r : b.threadItems)
            put(item, translated(refMap, r.emailReferenceId), translated(merged.companies, r.threadId),
                r.source, r.addedAt);
    }
    {
        Statement alias(db, "INSERT INTO thread_aliases (company_key, thread_id) VALUES (?, ?)");
        for (const auto& r : b.threadAliases) {
            const std::string& company = translated(merged.companies, r.threadId);
            // liveKeys also holds keys inserted above, so no alias is added for a key that a
            // company itself owns.
            if (liveKeys.contains(r.companyKey) || aliasKeys.contains(r.companyKey)) continue;
            put(alias, r.companyKey, company);
            aliasKeys.insert(r.companyKey);
        }
    }
    return merged;
}

}  // namespace vantel::restore
