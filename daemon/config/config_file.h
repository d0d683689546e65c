#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "common/paths.h"
#include "config/hotspot_config.h"

namespace kelvaro {

// The configuration file and the record last loaded from it. Any thread may call.
class ConfigFile {
public:
    using Record = std::shared_ptr<const HotspotConfig>;
    using Values = std::map<std::string, std::string>;

    explicit ConfigFile(std::string path = paths::kConfig);

    // Stays valid and unchanged for as long as the caller holds it. Before the first load it has the defaults.
    Record hotspot_config() const { return record_.copy(); }

    // False, with the record as it was, when the file is missing or does not parse.
    [[nodiscard]] bool load_config();

    // Writes the whole file from the administrator's values, named by their keys, and loads it. A missing value is
    // written empty. False leaves file and record as they were.
    [[nodiscard]] bool save(const Values& values);

    // Changes one key in the file. The record keeps its value until the next load.
    [[nodiscard]] bool kctrl_ini_replace_line(std::string_view key, std::string_view value);

    // What the file says now, without loading it. The record when the file cannot be read.
    HotspotConfig stored_config() const;

    // Moves a device that still points at the former login portal to the present one.
    void migrate_portal_url();

private:
    std::string path_;
    Guarded<Record> record_;
};

}  // namespace kelvaro
