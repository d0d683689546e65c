"""What an access point's kernel holds for single guests and devices."""

import re
from collections import Counter

GUEST_RULES, DEVICE_RULES = 6, 4
# A quota object holds one coalesced packet more than the bytes left, as the kernel drops the packet that crosses it.
QUOTA_SLACK = 65_536
STATION = r"(?:-m mac --mac-source \S+ )?"
RULE_OF_ONE_ADDRESS = rf"-A (?:\w+_HSDEV|PREROUTING|POSTROUTING) -[sd] ([\d.]+)/32 {STATION}-j (?:ACCEPT|MARK)"


def rules_by_address(ap):
    """How many rules name each address."""
    return dict(Counter(re.findall(RULE_OF_ONE_ADDRESS, ap.output("iptables-save"))))


def quota_rules(ap):
    """For each address, the sides of the rules that drop what passes once its quota object is over, in their order.

    Only those before every rule that lets their address pass are counted: the others stop nothing.
    """
    found, passing = {}, set()
    for rule in ap.rules("filter", "FORW_HSDEV"):
        quota = re.fullmatch(r'-A FORW_HSDEV -([sd]) ([\d.]+)/32 -m nfacct --nfacct-name +"?kelvaro_\2"? -j DROP', rule)
        if not quota:
            passing.update(re.findall(r" -[sd] ([\d.]+)/32 ", rule))
        elif quota[2] not in passing:
            found.setdefault(quota[2], []).append(quota[1])
    return found


def quota_objects(ap):
    """The bytes counted and the quota, without its slack, of each address's accounting object."""
    listed = re.findall(r"bytes = (\d+), quota = (\d+), .*\} = kelvaro_([\d.]+);", ap.output("nfacct", "list"))
    return {address: (int(counted), int(quota) - QUOTA_SLACK) for counted, quota, address in listed}


def download_limits(ap, device="br-lan"):
    """Each shaped address with its rate as tc shows it. A class or filter that lacks the other is an error."""
    rates = dict(re.findall(r"class htb (\S+) .*? rate (\S+)", ap.output("tc", "class", "show", "dev", device)))
    filters = re.findall(
        r"flowid (\S+) .*\n\s+match (\w{8})/ffffffff", ap.output("tc", "filter", "show", "dev", device)
    )
    assert sorted(rates) == sorted(flow for flow, _ in filters)
    return {".".join(map(str, bytes.fromhex(address))): rates[flow] for flow, address in filters}


def byte_counters(ap, address):
    """Upload and download."""
    saved = ap.output("iptables-save", "--counters", "-t", "mangle")
    return tuple(int(re.search(rf":(\d+)\] -A \w+ -{side} {address}/32 {STATION}-j MARK", saved)[1]) for side in "sd")


def whole_firewall(ap):
    return {table: ap.rules(table) for table in ("filter", "nat", "mangle")}
