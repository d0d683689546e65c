"""What the network and wireless settings say about the kernel's devices."""

import subprocess

from uci_store import Package


def run(*words, check=True):
    return subprocess.run(words, check=check, stdout=subprocess.PIPE, text=True).stdout


def wireless_networks():
    """Yields (device, radio section, network section) for every Wi-Fi network that is switched on."""
    wireless = Package("wireless")
    for number, radio in enumerate(wireless.of_kind("wifi-device")):
        networks = [network for network in wireless.of_kind("wifi-iface") if network.get("device") == radio.name]
        for device, network in zip((f"wlan{number}", f"wlan{number}-1"), networks):
            if not radio.flag("disabled") and not network.flag("disabled"):
                yield device, radio, network


class Interface:
    """A logical interface: `device` carries its address, and is a bridge when `ports` is a list.

    One whose device is given as "@NAME" is an alias: a further address on the device of its `parent`.
    """

    def __init__(self, section, network):
        self.name = section.name
        self.settings = section
        wired = section.words("device") or section.words("ifname")
        radios = [device for device, _, wifi in wireless_networks() if self.name in wifi.words("network")]
        bridges = [d for d in network.of_kind("device") if d.get("type") == "bridge" and d.get("name") in wired]
        self.parent = wired[0][1:] if wired and wired[0].startswith("@") else None
        if self.parent:
            parent = network.find(self.parent)
            self.device, self.ports = Interface(parent, network).device if parent else None, None
        elif bridges:
            self.device, self.ports = bridges[0]["name"], bridges[0].words("ports") + radios
        elif section.get("type") == "bridge":
            self.device, self.ports = f"br-{self.name}", wired + radios
        else:
            self.device, self.ports = next(iter(wired + radios), None), None

    @property
    def static_address(self):
        """The address as "address/netmask", or None."""
        if self.settings.get("proto") != "static" or "ipaddr" not in self.settings:
            return None
        address = self.settings.words("ipaddr")[0]
        return address if "/" in address else f"{address}/{self.settings.get('netmask', '32')}"


def interfaces():
    network = Package("network")
    return {section.name: Interface(section, network) for section in network.of_kind("interface")}
