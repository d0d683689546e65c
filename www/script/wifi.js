"use strict";

// The SSID tab, the channel lists, and the chain of changes that saves them together with the network settings.

/** After a change the daemon reloads the Wi-Fi and waits 15 seconds more before it answers. */
const WIFI_SECONDS = 60;

const channelRows = Array.from(document.querySelectorAll(".channel"));
const radioCount = () => channelRows.filter((row) => !row.hidden).length;

function showChannels(text) {
  listIn(text, "wifi_devices").slice(0, channelRows.length).forEach((radio, index) => {
    const row = channelRows[index];
    const options = radio.channels.map((channel, place) => new Option(`${channel} (${radio.mhz[place]} MHz)`, channel));
    row.hidden = false;
    row.querySelector("span").textContent = radio.band;
    row.querySelector("select").replaceChildren(...options);
    row.querySelector("select").value = radio.selected;
  });
}

/** -1 leaves the radio's channel as it is. */
function chosenChannel(index) {
  return (index < radioCount() && fieldText(`channel${index}g`)) || -1;
}

function readSsid(route, id) {
  const show = (text) => {
    if (text !== UNAVAILABLE) fill(id, text);
  };
  readSetting([id], route, show, () => fill(id, UNAVAILABLE));
}

function showSecondKey(text) {
  const open = isEmptyMark(text);
  fill("wifi_pass2", open ? "" : text);
  tick("enabled_wifi2_pass", !open);
  tick("enabled_wifi2_hs", open);
}

function checkSecondKey() {
  const { length } = fieldText("wifi_pass2");
  if (!ticked("enabled_wifi2_hs") && (length < 8 || length > 63)) {
    throw new Failure("'Wifi 2' password must to be 8-63 characters long");
  }
}

function saveFirstSsid() {
  const parameters = {
    ssid: fieldText("wifi_ssid"),
    disabled: flag(!ticked("enabled_wifi")),
    count: radioCount(),
    chnl0: chosenChannel(0),
    chnl1: chosenChannel(1),
    chnl2: chosenChannel(2),
  };
  return writeSetting("/set_wifi", parameters, WIFI_SECONDS);
}

function saveSecondSsid() {
  const parameters = {
    ssid: fieldText("wifi_ssid2"),
    pass: fieldText("wifi_pass2"),
    disabled: flag(!ticked("enabled_wifi2")),
    is_hs: flag(ticked("enabled_wifi2_hs")),
    count: radioCount(),
  };
  return writeSetting("/set_wifi2", parameters, WIFI_SECONDS);
}

/** What the chain sends back, by the reads that fill it. */
const WIFI_AND_NETWORK_READS = [
  ...["wifi_ssid", "enabled_wifi", "channels", "wifi_ssid2", "enabled_wifi2", "wifi_pass2", "enabled_wifi2_hs"],
  ...["dns", "protocol", "op_mode"],
];

async function saveWifiAndNetwork() {
  checkRead(WIFI_AND_NETWORK_READS);
  checkSecondKey();
  await saveFirstSsid();
  checkSecondKey(); // the keyboard still reaches the field during that long wait
  await saveSecondSsid();
  await saveDns();
  await saveUplink();
  if (is_one_eth) alert(ethernetAdvice());
  alert(RESTART_ADVICE);
}

function untickWhenTicked(id, otherId) {
  element(id).addEventListener("change", () => {
    if (ticked(id)) tick(otherId, false);
  });
}

untickWhenTicked("enabled_wifi2_pass", "enabled_wifi2_hs");
untickWhenTicked("enabled_wifi2_hs", "enabled_wifi2_pass");
onAction("network_form", saveWifiAndNetwork);
onAction("ssid_form", saveWifiAndNetwork);
