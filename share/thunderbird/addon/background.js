// Vantel for Thunderbird. Tells Vantel when the selected or shown message may have
// changed, and answers Vantel's questions: which message is selected, a message's text
// and headers, a folder's size and listing, the accounts and their addresses; and it
// shows a message when Vantel asks. It never changes, moves, sends or deletes mail.
//
// It talks only to the native host "app.vantel.mail" (the vantel program), one JSON
// object per message:
//   to Vantel:   {"event": "hello", "version", "session"} once per connection,
//                {"event": "changed", "front", "selection"} when the selection may have
//                changed (front: whether a window of this Thunderbird has the focus; with
//                several profiles open, Vantel follows the one the user is in;
//                selection: what "selection" answers without content, so Vantel need
//                not ask back),
//                {"id", "result": {...}} or {"id", "error": text} answering a request;
//   from Vantel: {"id": positive integer, "op": name, ...}, ops listed in `operations`.
// Every answer stays well under native messaging's 1 MiB limit: texts are cut here and
// listings come in pages.
"use strict";

const HOST = "app.vantel.mail";
const VERSION = browser.runtime.getManifest().version;
// Message ids of the API last only while Thunderbird runs; Vantel drops what it keeps of
// a listing when the session changes.
const SESSION = crypto.randomUUID();
const RECONNECT_MS = 5000;
const BODY_CHARACTERS = 20000;
const HEADER_BYTES = 256 * 1024;
const TEXT_CHARACTERS = 4096;
const PAGE_BYTES = 512 * 1024;
const COUNT_LIMIT = 100000;
// A message tab the session brings back comes up in the first seconds of a start.
const STARTED = Date.now();
const RESTORE_MS = 20000;
const RESTORE_WAIT_MS = 3000;

let port = null;
const encoder = new TextEncoder();

function send(message) {
  if (!port) return;
  try {
    port.postMessage(message);
  } catch (error) {
    console.warn("Vantel: could not send", error);
  }
}

function connect() {
  port = browser.runtime.connectNative(HOST);
  port.onMessage.addListener(request => {
    answer(request);
  });
  port.onDisconnect.addListener(() => {
    port = null;
    setTimeout(connect, RECONNECT_MS);
  });
  send({ event: "hello", version: VERSION, session: SESSION });
}

async function inFront() {
  try {
    return (await browser.windows.getLastFocused()).focused === true;
  } catch (error) {
    return true;
  }
}

// Several events often come together; Vantel hears of them once.
let changedPending = false;
function changed() {
  if (changedPending) return;
  changedPending = true;
  setTimeout(async () => {
    changedPending = false;
    const event = { event: "changed", front: await inFront() };
    try {
      event.selection = await operations.selection({});
    } catch (error) {
      // Vantel asks instead.
    }
    send(event);
  }, 20);
}

function cut(text, limit) {
  if (typeof text !== "string") return null;
  return text.length > limit ? text.slice(0, limit) : text;
}

function epochMs(date) {
  return date instanceof Date && !Number.isNaN(date.getTime()) ? date.getTime() : null;
}

// -- what is selected --------------------------------------------------------------

// The messages of a message list, following its pages; stops counting at `limit`.
async function allMessages(list, limit) {
  const messages = [...list.messages];
  let id = list.id;
  while (id && messages.length < limit) {
    const next = await browser.messages.continueList(id);
    messages.push(...next.messages);
    id = next.id;
  }
  if (id) await browser.messages.abortList(id);
  return messages;
}

// The selection of the tab in front in the window the user was last in: the selected
// messages of a mail tab, or the message a message tab or window shows.
async function shownMessages(limit) {
  let window;
  try {
    window = await browser.windows.getLastFocused({ populate: true, windowTypes: ["normal", "messageDisplay"] });
  } catch (error) {
    return [];
  }
  const tab = (window.tabs || []).find(t => t.active);
  if (!tab) return [];
  if (tab.type === "mail") return allMessages(await browser.mailTabs.getSelectedMessages(tab.id), limit);
  if (tab.type === "messageDisplay") {
    const shown = await browser.messageDisplay.getDisplayedMessages(tab.id);
    return Array.isArray(shown) ? shown : allMessages(shown, limit);
  }
  return [];
}

const accountNames = new Map();
async function account(accountId) {
  if (!accountId) return null;
  try {
    return await browser.accounts.get(accountId, false);
  } catch (error) {
    return null;
  }
}

async function accountName(accountId) {
  if (!accountId) return null;
  if (!accountNames.has(accountId)) {
    const found = await account(accountId);
    if (!found) return null;
    accountNames.set(accountId, found.name);
  }
  return accountNames.get(accountId);
}

async function summary(header) {
  const folder = header.folder || null;
  return {
    id: header.id,
    headerMessageId: cut(header.headerMessageId || null, TEXT_CHARACTERS),
    subject: cut(header.subject || null, TEXT_CHARACTERS),
    author: cut(header.author || null, TEXT_CHARACTERS),
    date: epochMs(header.date),
    folder: folder ? cut(folder.name, TEXT_CHARACTERS) : null,
    accountId: folder ? folder.accountId : null,
    accountName: folder ? cut(await accountName(folder.accountId), TEXT_CHARACTERS) : null,
    recipients: (header.recipients || []).length + (header.ccList || []).length,
  };
}

// -- one message in full -----------------------------------------------------------

async function plainText(messageId) {
  const parts = await browser.messages.listInlineTextParts(messageId);
  const plain = parts.filter(part => part.contentType === "text/plain").map(part => part.content);
  if (plain.length) return plain.join("\n");
  const html = parts.find(part => part.contentType === "text/html");
  if (html) return browser.messengerUtilities.convertToPlainText(html.content);
  return "";
}

function graphemes(text) {
  let count = 0;
  for (const _ of new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text)) count++;
  return count;
}

async function headerText(messageId) {
  const headers = browser.messages.getHeaders
    ? await browser.messages.getHeaders(messageId)
    : (await browser.messages.getFull(messageId)).headers || {};
  let text = "";
  for (const [name, values] of Object.entries(headers)) {
    for (const value of values) {
      const line = `${name}: ${value}\n`;
      if (encoder.encode(text + line).length > HEADER_BYTES) return text;
      text += line;
    }
  }
  return text;
}

async function addresses(mailboxes) {
  if (!mailboxes.length) return [];
  const parsed = await browser.messengerUtilities.parseMailboxString(mailboxes.join(", "));
  return parsed.map(mailbox => mailbox.email).filter(email => typeof email === "string" && email.includes("@"));
}

async function identityAddresses(accountId) {
  const own = await account(accountId);
  const emails = own ? own.identities.map(identity => identity.email).filter(Boolean) : [];
  if (emails.length) return emails;
  // Local Folders has no identity of its own: any of the user's addresses counts.
  const all = [];
  for (const other of await browser.accounts.list(false))
    for (const identity of other.identities) if (identity.email) all.push(identity.email);
  return all;
}

async function details(header) {
  const body = await plainText(header.id).catch(() => null);
  const headers = await headerText(header.id).catch(() => null);
  const recipients = await addresses([...(header.recipients || []), ...(header.ccList || [])]).catch(() => null);
  const own = await identityAddresses(header.folder ? header.folder.accountId : null).catch(() => null);
  return {
    found: true,
    message: await summary(header),
    body: body === null ? null : cut(body, BODY_CHARACTERS),
    headers,
    recipients,
    own,
  };
}

// -- folders -----------------------------------------------------------------------

async function mailboxOf(accountId, sent) {
  if (typeof accountId !== "string") return null;
  const found = await browser.folders.query({ accountId, specialUse: [sent ? "sent" : "inbox"] });
  return found.length ? found[0] : null;
}

// Newest first, as a mail client lists a mailbox; ties keep the client's order.
async function sortedMessages(folder) {
  const list = await browser.messages.query({ folderId: folder.id, messagesPerPage: 1000, autoPaginationTimeout: 0 });
  const messages = await allMessages(list, Infinity);
  const dated = messages.map((message, index) => ({ message, index, date: epochMs(message.date) }));
  dated.sort((a, b) => (b.date ?? -Infinity) - (a.date ?? -Infinity) || a.index - b.index);
  return dated.map(entry => entry.message);
}

// The date of a folder's newest message: the first of the folder sorted by date, as
// Thunderbird keeps it, else of our own sort.
async function newestDate(folder) {
  try {
    const list = await browser.messages.list(folder.id, { sortType: "date", sortOrder: "descending" });
    if (list.id) await browser.messages.abortList(list.id);
    return list.messages.length ? epochMs(list.messages[0].date) : null;
  } catch (error) {
    const messages = await sortedMessages(folder);
    return messages.length ? epochMs(messages[0].date) : null;
  }
}

// One listing at a time is kept for its later pages.
let listing = null;

async function listFolder(request) {
  const folder = await mailboxOf(request.accountId, request.sent === true);
  if (!folder) return { found: false };
  const offset = Number.isInteger(request.offset) && request.offset >= 0 ? request.offset : 0;
  if (offset === 0) {
    const before = (await browser.folders.getFolderInfo(folder.id)).totalMessageCount;
    const messages = await sortedMessages(folder);
    const after = (await browser.folders.getFolderInfo(folder.id)).totalMessageCount;
    if (before !== after || messages.length !== after) return { found: true, changed: true };
    listing = {
      token: crypto.randomUUID(),
      folder: folder.id,
      rows: messages.map(m => [
        m.id,
        epochMs(m.date),
        cut(m.subject || null, TEXT_CHARACTERS),
        cut(m.author || null, TEXT_CHARACTERS),
      ]),
    };
  } else if (!listing || listing.token !== request.token || listing.folder !== folder.id) {
    return { found: true, changed: true };
  }
  const rows = [];
  let bytes = 0;
  let at = offset;
  for (; at < listing.rows.length; at++) {
    bytes += encoder.encode(JSON.stringify(listing.rows[at])).length + 1;
    if (rows.length && bytes > PAGE_BYTES) break;
    rows.push(listing.rows[at]);
  }
  const result = { found: true, changed: false, token: listing.token, total: listing.rows.length, rows };
  if (at >= listing.rows.length) listing = null;
  return result;
}

// A message tab already showing this message, or none.
async function tabShowing(headerMessageId) {
  let tabs = [];
  try {
    tabs = await browser.tabs.query({ type: "messageDisplay" });
  } catch (error) {
    return null;
  }
  for (const tab of tabs) {
    try {
      const shown = await browser.messageDisplay.getDisplayedMessages(tab.id);
      const messages = Array.isArray(shown) ? shown : shown.messages || [];
      if (messages.length === 1 && messages[0].headerMessageId === headerMessageId) return tab;
    } catch (error) {
      continue;
    }
  }
  return null;
}

// -- the requests --------------------------------------------------------------------

const operations = {
  async selection(request) {
    const messages = await shownMessages(COUNT_LIMIT);
    if (messages.length !== 1) return { count: messages.length };
    const result = { count: 1, message: await summary(messages[0]) };
    if (request.content === true)
      result.contentLength = await plainText(messages[0].id).then(graphemes, () => null);
    return result;
  },

  // The selected message when it carries this Message-ID, or the message with this id.
  async details(request) {
    if (typeof request.headerMessageId === "string") {
      const messages = await shownMessages(2);
      if (messages.length !== 1 || messages[0].headerMessageId !== request.headerMessageId) return { found: false };
      return details(messages[0]);
    }
    if (!Number.isInteger(request.messageId) || request.messageId < 1) return { found: false };
    let header;
    try {
      header = await browser.messages.get(request.messageId);
    } catch (error) {
      return { found: false };
    }
    return header ? details(header) : { found: false };
  },

  async accounts() {
    const found = [];
    for (const each of await browser.accounts.list(false)) {
      const inbox = await mailboxOf(each.id, false);
      const sent = await mailboxOf(each.id, true);
      found.push({
        id: each.id,
        name: cut(each.name, TEXT_CHARACTERS),
        addresses: each.identities.map(identity => identity.email).filter(Boolean),
        inbox: inbox ? cut(inbox.name, TEXT_CHARACTERS) : null,
        sent: sent ? cut(sent.name, TEXT_CHARACTERS) : null,
      });
    }
    return { accounts: found };
  },

  async folder(request) {
    const folder = await mailboxOf(request.accountId, request.sent === true);
    if (!folder) return { found: false };
    const count = (await browser.folders.getFolderInfo(folder.id)).totalMessageCount;
    let newest = null;
    if (request.newest === true && count > 0) newest = await newestDate(folder);
    return { found: true, count, newest };
  },

  listing: listFolder,

  async open(request) {
    if (typeof request.headerMessageId !== "string" || !request.headerMessageId) return { opened: false };
    let tab = await tabShowing(request.headerMessageId);
    // Just started for this message, Thunderbird may be bringing its tab back from the
    // last session: that one is shown rather than a second.
    const until = STARTED + RESTORE_MS > Date.now() ? Date.now() + RESTORE_WAIT_MS : 0;
    while (!tab && Date.now() < until) {
      await new Promise(resolve => setTimeout(resolve, 250));
      tab = await tabShowing(request.headerMessageId);
    }
    if (tab) {
      await browser.tabs.update(tab.id, { active: true }).catch(() => {});
      await browser.windows.update(tab.windowId, { focused: true }).catch(() => {});
      return { opened: true };
    }
    try {
      const found = await browser.messages.query({ headerMessageId: request.headerMessageId, messagesPerPage: 1 });
      tab = found.messages.length
        ? await browser.messageDisplay.open({ messageId: found.messages[0].id })
        : await browser.messageDisplay.open({ headerMessageId: request.headerMessageId });
      if (found.id) await browser.messages.abortList(found.id);
    } catch (error) {
      return { opened: false };
    }
    if (tab && tab.windowId !== undefined) await browser.windows.update(tab.windowId, { focused: true }).catch(() => {});
    return { opened: true };
  },
};

async function answer(request) {
  if (!request || typeof request !== "object" || !Number.isInteger(request.id) || request.id < 1) return;
  const operation = Object.prototype.hasOwnProperty.call(operations, request.op) ? operations[request.op] : null;
  if (!operation) {
    send({ id: request.id, error: "unknown request" });
    return;
  }
  try {
    send({ id: request.id, result: await operation(request) });
  } catch (error) {
    send({ id: request.id, error: String((error && error.message) || error) });
  }
}

browser.mailTabs.onSelectedMessagesChanged.addListener(changed);
browser.mailTabs.onDisplayedFolderChanged.addListener(changed);
browser.messageDisplay.onMessagesDisplayed.addListener(changed);
browser.tabs.onActivated.addListener(changed);
browser.tabs.onRemoved.addListener(changed);
browser.windows.onFocusChanged.addListener(changed);
browser.windows.onRemoved.addListener(changed);
browser.accounts.onUpdated.addListener(() => accountNames.clear());
browser.accounts.onDeleted.addListener(() => accountNames.clear());

connect();
