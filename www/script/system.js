"use strict";

// The SYSTEM tab: reboot, firmware and the administrator's password.

const FLASH_SECONDS = 240;
const ADMIN_URL = `http://${GATEWAY}:8089`;

/** The daemon answers only when it could not reboot. If the connection breaks, the busy indicator stays. */
async function reboot() {
  const { text, timedOut } = await send("/reboot");
  if (timedOut) throw new Failure(noAnswerAlert());
  if (text !== undefined) throw new Failure(ERROR);
}

async function uploadFirmware() {
  reveal("div_flash_btn", false); // the upload replaces the image that was accepted before
  const [verdict, digest] = (await upload("firmware_form")).split(",");
  const accepted = verdict === "Ok";
  showText("upl_stat", accepted ? "Ok" : "Invalid image type", accepted ? "good" : "bad");
  showText("md5_sum", accepted ? digest : "");
  reveal("div_flash_btn", accepted);
}

/** A flash that succeeds takes the access point down before it can answer. */
async function flashFirmware() {
  flash = true;
  reveal("busy", true);
  const parameters = { keep_settings: flag(ticked("keep_settings")), sessauth: sessionToken(), end: "end" };
  const { text } = await request(urlOf("/do_flash", parameters), { seconds: 3 });
  if (text !== undefined && text !== "Ok") throw new Failure(ERROR);
  setTimeout(() => {
    reveal("busy", false);
    location.assign(ADMIN_URL);
  }, FLASH_SECONDS * 1000);
}

async function savePassword() {
  const password = fieldText("password");
  if (password !== fieldText("pass_confirmation")) throw new Failure("Given password confirmation did not match");
  if (password.trim() === "") throw new Failure("Password can't be empty");
  await writeSetting("/set_password", { password });
  element("password_form").reset();
}

onAction("reboot", reboot);
onAction("firmware_form", uploadFirmware);
onAction("flash_image", flashFirmware);
onAction("password_form", savePassword);
