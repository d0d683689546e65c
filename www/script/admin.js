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

const readField = (route, id) => read(route, (text) => fill(id, text));
const readBox = (route, id, on = "1") => read(route, (text) => tick(id, text === on));

function readWhitelabel(route, id, decode = (text) => text) {
  read(route, (text) => fill(id, decode(text)), () => fill(id, UNAVAILABLE));
}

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
  read("/get_wifi_pass2", showSecondKey);
  read("/get_dns_ip", showDns);

  readBox("/get_autostart", "auto_start");
  read("/get_inactive", showInactivity);
  readBox("/get_enabled_https_redir", "enabled_https_redir");
  readBox("/get_ip_based_auth", "ip_based_auth");
  readBox("/get_dns_web_filtering", "dns_web_filtering");
  readField("/get_dns_web_filter_ip", "dns_w_ip");
  readField("/get_api_key", "api_key");
  readBox("/get_auto_update", "auto_update");
  readBox("/get_master_slave", "master_slave");
  readField("/get_ap_domain", "domain");
  read("/get_started", (text) => showStarted(text === "1"));

  read("/get_whitelist", showWhitelist);
  read("/get_devwhitelist", (text) => fill("dev_whitelist", text.trim()));
  read("/get_one_eth", showOperationMode);

  readWhitelabel("/get_radius_ip", "radius_1");
  readWhitelabel("/get_radius2_ip", "radius_2");
  read("/get_rad_timeout", showRadiusTimeout, () => showRadiusTimeout(UNAVAILABLE));
  readWhitelabel("/get_secret", "secret");
  readWhitelabel("/get_controller_addr", "controller_addr");
  readWhitelabel("/get_controller_port", "controller_port");
  readWhitelabel("/get_redir_url", "redir_url", decodeURIComponent);

  read("/get_network", showNetwork, () => selectProtocol(""));
  read("/get_wifichanneles", showChannels);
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
