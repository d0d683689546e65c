#include "support/captured_log.h"

#include "common/guarded.h"
#include "common/log.h"

namespace kelvaro {
namespace {

Guarded<std::vector<std::string>> records;

}  // namespace

void write_log_record(int priority, const std::string& record) {
    records.lock()->push_back('<' + std::to_string(priority) + "> " + record);
}

std::vector<std::string> take_log() { return std::exchange(*records.lock(), {}); }

}  // namespace kelvaro
