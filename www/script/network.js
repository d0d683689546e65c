"use strict";

// The right half of the SETUP tab: the role of a single Ethernet port, the uplink and the guests' DNS server.

const MODEM_PROTOCOLS = ["3g", "qmi", "ncm", "mbim", "hso", "rndis"];

/** The access point has a single Ethernet port, which serves either the LAN or the uplink. */
let is_one_eth = false;

function showOperationMode(text) {
  is_one_eth = text !== UNAVAILABLE;
  reveal("operation_mode", is_one_eth);
  reveal("protocol_3g", !is_one_eth);
  tick(text === "1" ? "radio_setup" : "radio_ap", true);
}

function ethernetAdvice() {
  return ticked("radio_setup")
    ? "Please connect PC on Ethernet port of Router and restart"
    : "Please connect Ethernet port of Router on Internet and restart";
}

/** On a single-port access point, silence most likely means that the port has changed its role. */
const noAnswerAlert = () => (is_one_eth ? ethernetAdvice() : ERROR);

function writeSetting(route, parameters, seconds) {
  return write(route, parameters, { seconds, noAnswer: noAnswerAlert() });
}

function selectProtocol(protocol) {
  fill("protocol", protocol);
  for (const fields of document.querySelectorAll("[data-protocol].fields")) {
    fields.hidden = fields.dataset.protocol !== protocol;
  }
}

/** The five values after the protocol. The answer does not escape commas; any extra ones are the password's. */
function networkValues(fields, passwordIndex) {
  const values = [...fields];
  if (values.length > 5) values.splice(passwordIndex, 0, values.splice(passwordIndex, values.length - 4).join(","));
  return values.map((value) => value.trim()).map((value) => (isEmptyMark(value) ? "" : value));
}

function fillAll(ids, values) {
  ids.forEach((id, index) => fill(id, values[index]));
}

function showNetwork(text) {
  const [protocol, ...fields] = text.split(",");
  selectProtocol(MODEM_PROTOCOLS.includes(protocol) ? "3g" : protocol);
  if (protocol === "static") {
    fillAll(["stat_ip", "stat_netmask", "stat_gateway"], networkValues(fields, 4));
  } else if (protocol === "pppoe") {
    fillAll(["pppoe_user", "pppoe_password"], networkValues(fields, 1));
  } else if (MODEM_PROTOCOLS.includes(protocol)) {
    const [apn, device, ...credentials] = networkValues(fields, 3);
    fillAll(["3g_apn", "3g_user", "3g_password", "3g_pin"], [apn, ...credentials]);
    showStoredModem(protocol === "rndis" ? "rndis" : portName(device), protocol === "3g" ? "ppp" : protocol);
  }
}

function uplinkParameters(protocol) {
  switch (protocol) {
    case "static":
      return {
        ipaddr: fieldAddress("stat_ip"),
        netmask: fieldAddress("stat_netmask"),
        gateway: fieldAddress("stat_gateway"),
      };
    case "3g":
      return {
        apn: fieldText("3g_apn"),
        modemproto: fieldText("g3_modem_protocol"),
        device: fieldText("g3_device"),
        user: fieldText("3g_user"),
        password: fieldText("3g_password"),
        pin: fieldText("3g_pin"),
      };
    case "pppoe":
      return { user: fieldText("pppoe_user"), password: fieldText("pppoe_password") };
    default:
      return {};
  }
}

function saveUplink() {
  const protocol = fieldText("protocol");
  const parameters = { protocol, ...uplinkParameters(protocol) };
  if (is_one_eth) parameters.op_mode = flag(!ticked("radio_setup"));
  return writeSetting("/set_network", parameters);
}

function selectDns(choice) {
  fill("dns", choice);
  reveal("custom_dns", choice === "custom");
}

/** The answer is DHCP option 6 as it is stored, "6,ADDRESS,...", or a bare address. */
function showDns(text) {
  const [option, first = ""] = text.split(",");
  const pair = option === "6" && Object.keys(DNS_PAIRS).find((name) => DNS_PAIRS[name][0] === first);
  selectDns(pair || "custom");
  if (!pair) fill("i_dns_ip_1", option === "6" ? first : text || GATEWAY);
}

function saveDns() {
  return writeSetting("/set_dns_ip", { dns: DNS_PAIRS[fieldText("dns")]?.join(",") ?? fieldAddress("i_dns_ip_1") });
}

element("protocol").addEventListener("change", () => selectProtocol(fieldText("protocol")));
element("dns").addEventListener("change", () => selectDns(fieldText("dns")));
