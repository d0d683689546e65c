"use strict";

// The WHITELIST tab. The walled-garden list is the ticked groups, a separator line, and the administrator's entries.

const SEPARATOR = "#########";

/** The box of each group, in the order in which the groups are saved. */
const GROUP_BOXES = Object.entries({
  FACEBOOK: "social_fb",
  LINKEDIN: "social_linkedin",
  TWITTER: "social_twitter",
  GOOGLE: "social_google",
  INSTAGRAM: "social_instagram",
  VKONTAKTE: "social_vkontakte",
  YOUTUBE: "social_youtube",
  PAYPAL: "social_paypal",
});

/** What the read of the walled garden fills. */
const WHITELIST_CONTROLS = ["whitelist", ...GROUP_BOXES.map(([, box]) => box)];

const linesOf = (text) => text.split(/\r?\n/);
const groupLines = (group) => [`#${group}`, ...GARDEN_PATTERNS[group]];

/** The API takes a list as one line, with "|" for a line break and "@" for "#". */
const packLines = (lines) => lines.join("|").replace(/#/g, "@");

function showWhitelist(text) {
  const lines = linesOf(text);
  for (const [group, box] of GROUP_BOXES) tick(box, lines.includes(`#${group}`));
  const ownLines = lines.includes(SEPARATOR) ? lines.slice(lines.indexOf(SEPARATOR) + 1) : [];
  fill("whitelist", ownLines.join("\n").trim());
}

async function saveWhitelist() {
  // The address of the portal decides whether the maker's group goes in.
  checkRead([...WHITELIST_CONTROLS, "redir_url"]);
  const usesMakerPortal = MAKER_PORTAL_DOMAINS.some((domain) => fieldText("redir_url").includes(domain));
  const lines = [
    ...GROUP_BOXES.flatMap(([group, box]) => (ticked(box) ? [...groupLines(group), ""] : [])),
    ...(usesMakerPortal ? groupLines("KELVARO") : []),
    SEPARATOR,
    ...linesOf(fieldText("whitelist")),
  ];
  await writeSetting("/set_whitelist", { white_list: packLines(lines) });
  alert(RESTART_ADVICE);
}

async function saveDeviceWhitelist() {
  checkRead(["dev_whitelist"]);
  await writeSetting("/set_dev_whitelist", { dev_white_list: packLines(linesOf(fieldText("dev_whitelist"))) });
  alert(RESTART_ADVICE);
}

onAction("whitelist_form", saveWhitelist);
onAction("dev_whitelist_form", saveDeviceWhitelist);
