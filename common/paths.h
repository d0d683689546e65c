// The files on the device that more than one folder or program knows.
#pragma once

namespace kelvaro::paths {

inline constexpr char kConfig[] = "/etc/kelvaroconfig.ini";
inline constexpr char kWhitelist[] = "/etc/whitelist.txt";
inline constexpr char kDeviceWhitelist[] = "/etc/devwhitelist.txt";
inline constexpr char kDnsmasqConf[] = "/etc/dnsmasq.conf";
inline constexpr char kCertificate[] = "/etc/ssl_cert.pem";
inline constexpr char kDocumentRoot[] = "/www/kelvaro";
inline constexpr char kLeaseFifo[] = "/tmp/new_macs";
inline constexpr char kLatestVersion[] = "/tmp/latest_quivara_ver.txt";
inline constexpr char kFirmwareImage[] = "/tmp/firmware.img";
// A release that the watchdog refused, by its version and its files: the daemon does not leave for it again.
inline constexpr char kRefusedVersion[] = "/tmp/refused_quivara_ver.txt";
// Written by the daemon as it leaves for an update, and taken by the watchdog: a daemon that merely died is started
// again at once, without waiting for downloads.
inline constexpr char kUpdateDue[] = "/tmp/update_due.txt";
// When the daemon last left for an update, in seconds of uptime: it leaves at most once a day.
inline constexpr char kUpdateLeft[] = "/tmp/update_left.txt";

}  // namespace kelvaro::paths
