// The tables the team routes read and write, in SQL both of their databases take; each
// database names its own kind of self-numbering key.
#pragma once

#include <string>

namespace vantel {

// `numberedKey`: the column type of a key the database numbers itself ("INTEGER PRIMARY KEY
// AUTOINCREMENT" in SQLite, an identity column in PostgreSQL).
inline std::string teamSchema(const std::string& numberedKey) {
    // SQLiteTeamDatabase runs this text once, as the step from version 0, so an edit here reaches
    // new files only; an existing one needs a further step in migration(). That is why wraps has
    // no given_by here: a new file goes through step 1 as well, and its ALTER TABLE would fail on
    // a column already there. No table declares a foreign key, so rows go only where a route
    // deletes them: a new table with a team_id must also join the list in Routes::deleteTeam.
    // codes has no key of its own because an address may hold several live codes at once.
    return R"(
CREATE TABLE codes (email TEXT NOT NULL, code_hash TEXT NOT NULL, made_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE INDEX codes_by_email ON codes (email);
CREATE TABLE throttle (kind TEXT NOT NULL, key TEXT NOT NULL, at BIGINT NOT NULL);
CREATE INDEX throttle_by_key ON throttle (kind, key, at);
CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE);
CREATE TABLE devices (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, public_key TEXT NOT NULL,
  app_version TEXT);
CREATE INDEX devices_by_account ON devices (account_id);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, device_id TEXT NOT NULL);
CREATE INDEX sessions_by_account ON sessions (account_id);
CREATE TABLE teams (id TEXT PRIMARY KEY, name_sealed TEXT NOT NULL, generation BIGINT NOT NULL,
  email_domain TEXT, rotation_due INTEGER NOT NULL DEFAULT 0, last_seq BIGINT NOT NULL DEFAULT 0,
  bytes_used BIGINT NOT NULL DEFAULT 0);
CREATE TABLE members (team_id TEXT NOT NULL, account_id TEXT NOT NULL, role TEXT NOT NULL,
  PRIMARY KEY (team_id, account_id));
CREATE INDEX members_by_account ON members (account_id);
CREATE TABLE wraps (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation BIGINT NOT NULL,
  wrapped TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE links (team_id TEXT NOT NULL, generation BIGINT NOT NULL, previous TEXT NOT NULL,
  PRIMARY KEY (team_id, generation));
CREATE TABLE approvals (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation BIGINT NOT NULL,
  sealed TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE own_records (team_id TEXT NOT NULL, account_id TEXT NOT NULL, sealed TEXT NOT NULL,
  PRIMARY KEY (team_id, account_id));
CREATE TABLE proofs (team_id TEXT NOT NULL, device_id TEXT NOT NULL, proof TEXT NOT NULL,
  PRIMARY KEY (team_id, device_id));
CREATE TABLE events (id )" +
           numberedKey + R"(, team_id TEXT NOT NULL,
  at BIGINT NOT NULL, kind TEXT NOT NULL, actor TEXT, target TEXT, detail TEXT);
CREATE INDEX events_by_team ON events (team_id, id);
CREATE TABLE changes (team_id TEXT NOT NULL, seq BIGINT NOT NULL, device_id TEXT NOT NULL,
  account_id TEXT NOT NULL, generation BIGINT NOT NULL, sealed TEXT NOT NULL, at BIGINT NOT NULL,
  batch_key TEXT NOT NULL, PRIMARY KEY (team_id, seq));
CREATE INDEX changes_by_batch ON changes (team_id, batch_key);
CREATE TABLE invites (id TEXT PRIMARY KEY, team_id TEXT NOT NULL, email TEXT NOT NULL,
  sealed TEXT, invited_at BIGINT NOT NULL, accepted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX invites_by_email ON invites (email);
CREATE INDEX invites_by_team ON invites (team_id, invited_at);
)";
}

}  // namespace vantel
