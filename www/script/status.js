"use strict";

// The STATUS tab.

/** Set for good once flashing has begun, when the access point is best left alone. */
let flash = false;

const showUnavailable = (id) => showText(id, UNAVAILABLE, "bad");

function readStatus(route, id, show = (text) => showText(id, text)) {
  read(route, show, () => showUnavailable(id));
}

function showRadiusState(text) {
  showText("radius_stat", text, { Online: "good", Offline: "bad" }[text]);
}

/** The cloud counts as reachable while the access point can look its public address up. */
function showCloudState(publicAddress) {
  if (publicAddress === UNAVAILABLE) showText("cloud_stat", "Offline", "bad");
  else if (publicAddress === "Not authorized") showText("cloud_stat", publicAddress);
  else showText("cloud_stat", "Online", "good");
}

const readUptime = () => readStatus("/get_uptime", "uptime");
const readRadiusState = () => readStatus("/get_radius_stat", "radius_stat", showRadiusState);
const readUserCount = () => readStatus("/get_users_stat", "users_stat");

function readPublicAddressAndCloudState() {
  const show = (text) => {
    showText("public_ip", text);
    showCloudState(text);
  };
  read("/get_my_ip", show, () => ["public_ip", "cloud_stat"].forEach(showUnavailable));
}

function every(seconds, action) {
  setInterval(() => {
    if (!flash) action();
  }, seconds * 1000);
}

function keepStatusFresh() {
  every(5, () => {
    readUptime(); // also keeps the daemon refreshing what it shows
    readRadiusState();
    readUserCount();
  });
  every(30, () => {
    readStatus("/get_my_ip", "cloud_stat", showCloudState);
    readStatus("/get_my_ip", "public_ip");
  });
}
