#include "common/log.h"

#include <cstdarg>
#include <cstdio>
#include <system_error>

#include "common/text.h"

namespace kelvaro {

void log_msg(int priority, const char* tag, int line, int errnum, const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    const std::string error =
        errnum == 0 ? "" : str_format("%d (%s) ", errnum, std::generic_category().message(errnum).c_str());
    write_log_record(priority, str_format("%s: %d: %s%s", tag, line, error.c_str(), text));
}

}  // namespace kelvaro
