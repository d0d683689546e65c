"use strict";

// The USB modems that are plugged in, their ports, and the protocol that suits each port.

/** The first row that a modem's drivers and a port's name both fit gives the port's protocol. */
const PORT_PROTOCOLS = [
  { driver: "option", port: "ttyUSB", protocol: "ppp" },
  { driver: "ncm", port: "ttyUSB", protocol: "ncm" },
  { driver: "acm", port: "ttyACM", protocol: "acm" },
  { driver: "qmi", port: "cdc-wdm", protocol: "qmi" },
  { driver: "mbim", port: "cdc-wdm", protocol: "mbim" },
  { driver: "hso", port: "ttyHS", protocol: "hso" },
  { driver: "rndis", port: "rndis", protocol: "rndis" },
];

/** The kinds of port, the most likely to carry the connection first. */
const PREFERRED_PORTS = ["ttyHS", "cdc-wdm", "ttyACM", "ttyUSB"];

/** The port and protocol that the uplink is set to, if it is a modem. */
let storedModem;

const portName = (path) => path.replace(/^\/dev\//, "");
const listedPorts = () => Array.from(element("g3_device").options, (option) => option.value);

function portOption(modem, port) {
  const option = new Option(port === "rndis" ? "RNDIS" : port, port);
  const fit = PORT_PROTOCOLS.find((row) => modem.drivers.includes(row.driver) && port.includes(row.port));
  if (fit) option.dataset.protocol = fit.protocol;
  return option;
}

function portGroup(modem, ports) {
  const group = document.createElement("optgroup");
  group.label = modem.manufact;
  const choices = modem.drivers.includes("rndis") ? [...ports, "rndis"] : ports;
  group.append(...choices.map((port) => portOption(modem, port)));
  return group;
}

/** The stored protocol comes before our guess, or a Save for another reason would change a working uplink. */
function presetModemProtocol() {
  const option = element("g3_device").selectedOptions[0];
  if (!option) return;
  const protocol = option.value === storedModem?.port ? storedModem.protocol : option.dataset.protocol;
  if (protocol) fill("g3_modem_protocol", protocol);
}

function selectPort(wanted) {
  // An unplugged modem keeps its port.
  if (storedModem && listedPorts().length === 0) element("g3_device").add(new Option(storedModem.port));
  const ports = listedPorts();
  const lastOfEachKind = PREFERRED_PORTS.map((kind) => ports.filter((port) => port.includes(kind)).pop());
  fill("g3_device", [wanted, ...lastOfEachKind, ports[0]].find((port) => ports.includes(port)) ?? "");
  presetModemProtocol();
}

function showStoredModem(port, protocol) {
  storedModem = { port, protocol };
  fill("g3_modem_protocol", protocol);
  selectPort(port);
}

function showPorts(modems, devices) {
  const selected = fieldText("g3_device");
  const ports = devices.flatMap((device) => device.ports).map(portName);
  element("g3_device").replaceChildren(...modems.map((modem) => portGroup(modem, ports)));
  selectPort(selected);
}

function modemLine(modem) {
  const line = document.createElement("li");
  line.textContent = `${modem.manufact} ${modem.model}`;
  return line;
}

function readModems() {
  read("/get_modem_data", (data) => {
    const modems = listIn(data, "modems");
    element("modem_list").replaceChildren(...modems.map(modemLine));
    read("/get_modem_devices", (devices) => showPorts(modems, listIn(devices, "devices")));
  });
}

element("g3_device").addEventListener("change", presetModemProtocol);
element("refresh_modems").addEventListener("click", readModems);
