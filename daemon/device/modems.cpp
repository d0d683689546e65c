#include "device/modems.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/encoding.h"
#include "common/files.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::string_view kPortNames[] = {"ttyUSB", "cdc-wdm", "ttyACM", "ttyHS"};
constexpr std::string_view modem_driver_names[] = {"cdc_acm",    "option",   "cdc_ether", "cdc_ncm",
                                                   "rndis_host", "cdc_mbim", "qmi_wwan",  "huawei_cdc_ncm",
                                                   "sierra_net", "hso",      "qcserial"};
constexpr char kUnknown[] = "Unknown";
constexpr std::size_t kLongestDrivers = 127;

// Four lower-case hexadecimal digits each.
struct UsbIds {
    std::string vendor;
    std::string product;
};

struct TtyPort {
    std::string node;
    UsbIds ids;
};

struct UsbDevice {
    UsbIds ids;
    std::vector<std::string> drivers;
};

struct ModemDescription {
    std::string manufacturer = kUnknown;
    std::string model = kUnknown;
    std::string protocol = kUnknown;
};

bool is_modem_port(std::string_view name) {
    return std::any_of(std::begin(kPortNames), std::end(kPortNames),
                       [&](std::string_view kind) { return starts_with(name, kind); });
}

bool usb_driver_is_modem(std::string_view name) {
    return std::count(std::begin(modem_driver_names), std::end(modem_driver_names), name) > 0;
}

// A port's device is the nearest directory above it that has ids. Those further up are hubs.
UsbIds ids_above(const std::string& sysfs, std::string_view port_path) {
    constexpr std::size_t kLongestId = 19;
    for (auto slash = port_path.rfind('/'); slash != std::string_view::npos; slash = port_path.rfind('/')) {
        port_path = port_path.substr(0, slash);
        const std::string directory = sysfs + '/' + std::string(port_path);
        if (const auto vendor = read_first_line(directory + "/idVendor", kLongestId)) {
            return {*vendor, read_first_line(directory + "/idProduct", kLongestId).value_or("")};
        }
    }
    return {};
}

std::vector<TtyPort> tty_port_scan(const std::string& sysfs) {
    constexpr std::string_view kUpToSysfs = "../../";
    const std::string links = sysfs + "/dev/char/";
    std::vector<TtyPort> ports;
    for (const auto& link : list_directory(links)) {
        const std::string target = read_link(links + link).value_or("");
        const std::string name(split(target, '/').back());
        if (!starts_with(target, kUpToSysfs) || !is_modem_port(name)) continue;
        ports.push_back({"/dev/" + name, ids_above(sysfs, target.substr(kUpToSysfs.size()))});
    }
    return ports;
}

// The word that follows `label` in the line.
std::string word_after(std::string_view line, std::string_view label) {
    const auto found = line.find(label);
    if (found == std::string_view::npos) return "";
    line.remove_prefix(found + label.size());
    return std::string(line.substr(0, line.find(' ')));
}

// In the kernel's list, a "P:" line names a device and each "I:*" line after it one of its active interfaces.
std::vector<UsbDevice> usb_device_scan(std::string_view listing) {
    std::vector<UsbDevice> devices;
    for (const auto line : split_lines(listing)) {
        if (starts_with(line, "P:  ")) {
            devices.push_back({{word_after(line, "Vendor="), word_after(line, "ProdID=")}, {}});
        } else if (starts_with(line, "I:* ") && !devices.empty()) {
            const std::string driver = word_after(line, "Driver=");
            if (usb_driver_is_modem(driver)) devices.back().drivers.push_back(driver);
        }
    }
    return devices;
}

std::string modem_db_load(const std::string& path) {
    const auto rows = read_file(path);
    if (!rows) std::perror(path.c_str());
    return rows.value_or("");
}

// Several models may be sold under one pair of ids. All are named; the protocol is the first one's.
ModemDescription modem_db_lookup(std::string_view rows, const UsbIds& ids) {
    enum Column { manufacturer, model, vendor_id, product_id, protocol, column_count };
    constexpr std::size_t kLongestModelList = 511;

    ModemDescription modem;
    std::vector<std::string_view> models;
    for (const auto line : split_lines(rows)) {
        const auto row = split(line, ',');
        if (row.size() != column_count || std::count(row.begin(), row.end(), "") > 0) continue;
        if (row[vendor_id] != ids.vendor) continue;
        if (modem.manufacturer == kUnknown) modem.manufacturer = row[manufacturer];
        if (row[product_id] != ids.product) continue;
        if (models.empty() && row[protocol] != " ") modem.protocol = row[protocol];
        models.push_back(row[model]);
    }
    if (!models.empty()) modem.model = join(models, ", ").substr(0, kLongestModelList);
    return modem;
}

}  // namespace

std::string get_modem_devices_json(const std::string& sysfs) {
    const auto ports = tty_port_scan(sysfs);
    std::vector<std::string> devices;
    for (auto port = ports.begin(); port != ports.end();) {
        const UsbIds& ids = port->ids;
        std::vector<std::string> nodes;
        for (; port != ports.end() && (port->ids.vendor == ids.vendor || port->ids.product == ids.product); ++port) {
            nodes.push_back(port->node);
        }
        devices.push_back(json_object({
            {"manufct_id", json_string(ids.vendor)},
            {"product_id", json_string(ids.product)},
            {"ports", json_strings(nodes)},
        }));
    }
    return json_object({{"devices", json_array(devices)}});
}

std::string get_modem_data_json(const std::string& usb_devices, const std::string& modem_db) {
    const std::string rows = modem_db_load(modem_db);
    std::vector<std::string> modems;
    for (const auto& [ids, drivers] : usb_device_scan(read_file(usb_devices).value_or(""))) {
        if (drivers.empty()) continue;
        const ModemDescription modem = modem_db_lookup(rows, ids);
        modems.push_back(json_object({
            {"manufact", json_string(modem.manufacturer)},
            {"model", json_string(modem.model)},
            {"manufact_id", json_string(ids.vendor)},
            {"model_id", json_string(ids.product)},
            {"protocol", json_string(modem.protocol)},
            {"drivers", json_string(join(drivers, ",").substr(0, kLongestDrivers))},
        }));
    }
    return json_object({{"modems", json_array(modems)}});
}

std::string rndis_ifname_get(Runner& runner) {
    const std::string kernel_log = runner.output_of({"dmesg"}).value_or("");
    std::string name;
    for (const auto line : split_lines(kernel_log)) {
        // "[   12.345678] rndis_host 1-1:1.0 usb0: register 'rndis_host' at ..."
        const auto words = str_tokenize(line.substr(std::min(line.find(']'), line.size())), " ");
        if (words.size() >= 4 && words[1] == "rndis_host" && ends_with(words[3], ":")) {
            name = words[3].substr(0, words[3].size() - 1);
        }
    }
    return name;
}

}  // namespace kelvaro
