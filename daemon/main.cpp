#include <cstdio>
#include <string_view>

#include "common/settings.h"
#include "service/start_up.h"

int main(int argc, char** argv) {
    using namespace kelvaro;

    // The init script passes on whatever it was given, so anything unknown is a normal start.
    const std::string_view option = argc == 2 ? argv[1] : "";
    if (option == "-v" || option == "--version") {
        std::puts(settings::kVersion);
        return 0;
    }
    run_daemon(option == "-r" || option == "--reload" ? StartMode::reload : StartMode::normal);
}
