"use strict";

// The page as a whole: its header, its tabs, and the reads that fill it.

const CLICKS_FOR_ADVANCED = 7;
const tabs = Array.from(document.querySelectorAll("[role=tab]"));

let adv_count = 0;

function countLogoClick() {
  adv_count += 1;
  for (const box of document.querySelectorAll(".advanced")) box.hidden = adv_count < CLICKS_FOR_ADVANCED;
}

function showTab(chosen) {
  for (const tab of tabs) {
    tab.setAttribute("aria-selected", tab === chosen);
    reveal(tab.getAttribute("aria-controls"), tab === chosen);
  }
}

function stepToNeighbourTab(event) {
  const step = { ArrowLeft: tabs.length - 1, ArrowRight: 1 }[event.key];
  if (!step) return;
  const neighbour = tabs[(tabs.indexOf(event.target) + step) % tabs.length];
  neighbour.focus();
  showTab(neighbour);
}

const readField = (route, id) => readSetting([id], route, (text) => fill(id, text));
const readBox = (route, id, on = "1") => readSetting([id], route, (text) => tick(id, text === on));

function readWhitelabel(route, id, decode = (text) => text) {
  readSetting([id], route, (text) => fill(id, decode(text)), () => fill(id, UNAVAILABLE));
}

/**
 * The answer names the uplink's mode and its fields. Without a mode, as when a single port serves the LAN, the page
 * sends none and nothing is changed; a field that could not be read would be saved as "Unavailable".
 */
const isNetwork = (text) => text.split(",").slice(1).every((part) => part.trim() !== UNAVAILABLE);

function readEverything() {
  readModems();
  readStatus("/get_router_model", "router_model");
  readStatus("/get_qvra_ver", "qvra_ver");
  readPublicAddressAndCloudState();
  readUptime();
  readStatus("/get_mac_addr", "mac_addr");
  readRadiusState();
  readUserCount();

  readSsid("/get_wifi_ssid", "wifi_ssid");
  readSsid("/get_wifi_ssid2", "wifi_ssid2");
  readBox("/get_wifi_disabled", "enabled_wifi", "0");
  readBox("/get_wifi_disabled2", "enabled_wifi2", "0");
  readSetting(["wifi_pass2", "enabled_wifi2_hs"], "/get_wifi_pass2", showSecondKey);
  readSetting(["dns"], "/get_dns_ip", showDns);

  readBox("/get_autostart", "auto_start");
  readSetting(["chk_inactivity", "inact_val"], "/get_inactive", showInactivity);
  readBox("/get_enabled_https_redir", "enabled_https_redir");
  readBox("/get_ip_based_auth", "ip_based_auth");
  readBox("/get_dns_web_filtering", "dns_web_filtering");
  readField("/get_dns_web_filter_ip", "dns_w_ip");
  readField("/get_api_key", "api_key");
  readBox("/get_auto_update", "auto_update");
  readBox("/get_master_slave", "master_slave");
  readField("/get_ap_domain", "domain");
  read("/get_started", (text) => showStarted(text === "1"));

  readSetting(WHITELIST_CONTROLS, "/get_whitelist", showWhitelist);
  readSetting(["dev_whitelist"], "/get_devwhitelist", (text) => fill("dev_whitelist", text.trim()));
  // Here "Unavailable" is an answer: the board has a port of each kind.
  readSetting(["op_mode"], "/get_one_eth", showOperationMode, undefined, () => true);

  readWhitelabel("/get_radius_ip", "radius_1");
  readWhitelabel("/get_radius2_ip", "radius_2");
  readSetting(["radtimeout_val"], "/get_rad_timeout", showRadiusTimeout, () => showRadiusTimeout(UNAVAILABLE));
  readWhitelabel("/get_secret", "secret");
  readWhitelabel("/get_controller_addr", "controller_addr");
  readWhitelabel("/get_controller_port", "controller_port");
  readWhitelabel("/get_redir_url", "redir_url", decodeURIComponent);

  readSetting(["protocol"], "/get_network", showNetwork, () => selectProtocol(""), isNetwork);
  readSetting(["channels"], "/get_wifichanneles", showChannels);
}

element("logo").addEventListener("click", countLogoClick);
element("logout").addEventListener("click", () => location.assign("logout"));
for (const tab of tabs) {
  tab.addEventListener("click", () => showTab(tab));
  tab.addEventListener("keydown", stepToNeighbourTab);
}

showTab(tabs[0]);
readEverything();
keepStatusFresh();
