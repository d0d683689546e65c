#include "admin/query.h"

#include "common/text.h"
#include "web/request.h"

namespace kelvaro {

std::optional<std::string> Query::given(std::string_view name, std::size_t longest) {
    auto value = mg_get_var(query_string_, name, std::string::npos);
    // A program's argument ends at a NUL, so such a value would be stored cut, and the files that settings reach are
    // read line by line, so a line break would add a line of the caller's choosing. No setting holds either.
    if (value && (value->size() > longest || has_control_character(*value))) {
        ok_ = false;
        return "";
    }
    return value;
}

int Query::number(std::string_view name, std::size_t longest) { return leading_int(text(name, longest)); }

}  // namespace kelvaro
