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
// A published version whose release the watchdog refused: the daemon does not leave for it again.
inline constexpr char kRefusedVersion[] = "/tmp/refused_quivara_ver.txt";

}  // namespace kelvaro::paths
