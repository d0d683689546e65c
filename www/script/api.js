"use strict";

// The administration API. Every answer is a text with status 200, a refusal too; the page ignores any other.

const UNAVAILABLE = "Unavailable";
const ERROR = "Error!";
const GATEWAY = "10.200.0.1";
const RESTART_ADVICE = "Please wait one minute, then restart Router to take effect";
const NOT_READ = "Some settings could not be read. Please reload the page before you save.";

const sessionToken = () => document.cookie.match(/(?:^|;)\s*sessauth\s*=\s*([^;]*)/)?.[1] ?? "";

/** How the API says that a setting is missing or empty. */
const isEmptyMark = (text) => text === "!empty!" || text === "!empty!!";

function urlOf(route, parameters) {
  const pairs = Object.entries(parameters).map(([name, value]) => `${name}=${encodeURIComponent(value)}`);
  return `${route}?${pairs.join("&")}`;
}

/** Gives {text} for an answer, and {timedOut} for none: false when the connection broke or the status was not 200. */
async function request(url, { seconds, ...options }) {
  const deadline = new AbortController();
  if (seconds) setTimeout(() => deadline.abort(), seconds * 1000);
  try {
    const response = await fetch(url, { cache: "no-store", signal: deadline.signal, ...options });
    return response.status === 200 ? { text: await response.text() } : { timedOut: false };
  } catch {
    return { timedOut: deadline.signal.aborted };
  }
}

/**
 * Hands the route's answer to `show`, or calls `showMissing` when none comes in time. Any other status, or a broken
 * connection, leaves the page as it was. Gives the answer.
 */
async function read(route, show, showMissing = () => {}) {
  const { text, timedOut } = await request(urlOf(route, { sessauth: sessionToken() }), { seconds: 10 });
  if (text !== undefined) show(text);
  else if (timedOut) showMissing();
  return text;
}

/** Controls that a save sends back, while neither the read that fills them nor the administrator has set them. */
const unread = new Set();

for (const kind of ["input", "change"]) {
  document.addEventListener(kind, ({ target }) => {
    unread.delete(target.id);
    unread.delete(target.name); // a group of radio buttons
  });
}

/** Reads what a save sends back. Until the access point has told its value, a control holds nothing to be saved. */
async function readSetting(ids, route, show, showMissing, isValue = (text) => text !== UNAVAILABLE) {
  for (const id of ids) unread.add(id);
  const text = await read(route, show, showMissing);
  if (text !== undefined && isValue(text)) for (const id of ids) unread.delete(id);
}

/** A save would otherwise store a default or "Unavailable" in place of the access point's own value. */
function checkRead(ids) {
  if (ids.some((id) => unread.has(id))) throw new Failure(NOT_READ);
}

/** The array under `key` of a JSON answer; an empty one for "Not authorized". */
function listIn(text, key) {
  try {
    return JSON.parse(text)[key];
  } catch {
    return [];
  }
}

/** Shows the busy indicator, which the caller hides, and sends a change. */
function send(route, parameters = {}, seconds = 10) {
  reveal("busy", true);
  return request(urlOf(route, { sessauth: sessionToken(), ...parameters, end: "end" }), { seconds });
}

/** Sends a change, and fails unless the access point made it. `noAnswer` is the alert for silence. */
async function write(route, parameters, { seconds, noAnswer = ERROR } = {}) {
  const { text } = await send(route, parameters, seconds);
  if (text === undefined) throw new Failure(noAnswer);
  if (text !== "ok") throw new Failure(ERROR);
  reveal("busy", false);
}

/** Posts a form's file, for however long that takes, and gives the answer. The cookie alone is not enough. */
async function upload(formId) {
  reveal("busy", true);
  const url = urlOf(element(formId).action, { sessauth: sessionToken() });
  const { text } = await request(url, { method: "POST", body: new FormData(element(formId)) });
  if (text === undefined) throw new Failure(ERROR);
  reveal("busy", false);
  return text;
}
