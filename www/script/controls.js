"use strict";

// Reading and filling the page's controls. Whatever the access point answers is shown as text, never as markup.

const element = (id) => document.getElementById(id);
const fieldText = (id) => element(id).value;
const ticked = (id) => element(id).checked;
const flag = (condition) => (condition ? 1 : 0);

function fill(id, text) {
  element(id).value = text;
}

function tick(id, condition) {
  element(id).checked = condition;
}

function reveal(id, condition) {
  element(id).hidden = !condition;
}

/** The tone is "good" for green, "bad" for red, or none. */
function showText(id, text, tone = "") {
  element(id).textContent = text;
  element(id).classList.toggle("good", tone === "good");
  element(id).classList.toggle("bad", tone === "bad");
}

/** Ends an action of the administrator's, who is alerted with the message. */
class Failure extends Error {}

/** The text of a field that must hold a dotted IPv4 address. */
function fieldAddress(id) {
  const parts = fieldText(id).split(".");
  if (parts.length !== 4 || !parts.every((part) => /^\d{1,3}$/.test(part) && Number(part) <= 255)) {
    throw new Failure("You have entered an invalid IP address!");
  }
  return fieldText(id);
}

/** Runs the action when a form is submitted or a button is pressed, unless another is still in progress. */
function onAction(id, action) {
  element(id).addEventListener(element(id) instanceof HTMLFormElement ? "submit" : "click", async (event) => {
    event.preventDefault();
    if (!element("busy").hidden) return;
    try {
      await action();
    } catch (error) {
      if (!(error instanceof Failure)) throw error;
      reveal("busy", false);
      alert(error.message);
    }
  });
}
