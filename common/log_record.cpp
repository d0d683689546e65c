#include "common/log.h"

namespace kelvaro {

void write_log_record(int priority, const std::string& record) { ::syslog(priority, "%s", record.c_str()); }

}  // namespace kelvaro
