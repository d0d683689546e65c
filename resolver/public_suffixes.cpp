#include "resolver/public_suffixes.h"

#include <libpsl.h>

#include <string>

namespace kelvaro {

PublicSuffixes::PublicSuffixes() : list_(psl_latest(nullptr)) {}

void PublicSuffixes::Free::operator()(psl_ctx_st* list) const { psl_free(list); }

std::optional<std::string_view> PublicSuffixes::before_suffix(std::string_view name) const {
    if (!list_) return std::nullopt;
    const std::string text(name);
    // The first dot from the left that starts a suffix starts the longest one, which is the name's.
    for (auto dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1)) {
        if (psl_is_public_suffix2(list_.get(), text.c_str() + dot + 1, PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE)) {
            return name.substr(0, dot);
        }
    }
    return std::nullopt;
}

}  // namespace kelvaro
