#include "common/log.h"

// Millions of complaints about bad input are kept from the machine's system log.
void kelvaro::write_log_record(int, const std::string&) {}
