"use strict";

// The left half of the SETUP tab: the hotspot's switch, its settings and the certificate.

/** An idle time of a day stands for no inactivity logout. */
const NEVER_INACTIVE = 86400;
const DEFAULT_INACTIVE = 900;

function showStarted(started) {
  element("btngreen").textContent = started ? "Stop" : "Start";
  element("btngreen").className = started ? "stop" : "start";
}

function revealInactivityTime() {
  reveal("inactivity_time", ticked("chk_inactivity"));
}

function showInactivity(text) {
  const never = Number(text) >= NEVER_INACTIVE;
  tick("chk_inactivity", !never);
  fill("inact_val", never ? DEFAULT_INACTIVE : parseInt(text, 10) || "");
  revealInactivityTime();
}

/** A number field holds no words, so they stand in it as its placeholder. */
function showRadiusTimeout(text) {
  const isNumber = /^-?\d+$/.test(text);
  fill("radtimeout_val", isNumber ? text : "");
  element("radtimeout_val").placeholder = isNumber ? "" : text;
}

async function startOrStopHotspot() {
  const start = element("btngreen").textContent === "Start";
  await write(start ? "/start_hs" : "/stop_hs", {}, { seconds: 120 });
  showStarted(start);
}

const HOTSPOT_READS = [
  ...["auto_start", "radius_1", "radius_2", "secret", "chk_inactivity", "inact_val", "redir_url"],
  ...["enabled_https_redir", "dns_web_filtering", "dns_w_ip", "auto_update", "master_slave", "domain"],
  ...["ip_based_auth", "api_key", "controller_addr", "controller_port", "radtimeout_val"],
];

async function saveHotspotSettings() {
  checkRead(HOTSPOT_READS);
  const settings = {
    val: flag(ticked("auto_start")),
    radius_ip: fieldText("radius_1"),
    radius2_ip: fieldText("radius_2"),
    rad_secret: fieldText("secret"),
    inactive: ticked("chk_inactivity") ? fieldText("inact_val") : NEVER_INACTIVE,
    redir_url: fieldText("redir_url"),
    enbl_https_redir: flag(ticked("enabled_https_redir")),
    dns_web_filtering: flag(ticked("dns_web_filtering")),
    dns_web_filter_ip: fieldAddress("dns_w_ip"),
    auto_update: flag(ticked("auto_update")),
    master_slave: flag(ticked("master_slave")),
    ap_domain: fieldText("domain"),
    ip_based_auth: flag(ticked("ip_based_auth")),
    api_key: fieldText("api_key"),
    controller_addr: fieldText("controller_addr"),
    controller_port: fieldText("controller_port"),
    radius_timeout: fieldText("radtimeout_val"),
  };
  await write("/set_autostart", settings, { seconds: 5 });
  alert("Please restart Router to take effect");
}

async function uploadCertificate() {
  const answer = await upload("fupladssl");
  if (answer !== "Ok") throw new Failure(answer);
  alert("You are successfully upload ssl certificate, please wait one minute to hotspot reload");
}

element("chk_inactivity").addEventListener("change", revealInactivityTime);
onAction("btngreen", startOrStopHotspot);
onAction("hotspot_form", saveHotspotSettings);
onAction("fupladssl", uploadCertificate);
