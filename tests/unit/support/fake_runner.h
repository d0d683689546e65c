#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/guarded.h"
#include "common/process.h"
#include "common/text.h"

namespace kelvaro {

// Starts nothing. It records each command as its words joined by blanks, and answers by the newest rule whose text the
// command contains; without one, the command succeeds in silence.
class FakeRunner : public Runner {
public:
    using Answer = std::function<std::optional<CommandResult>(const Command&)>;

    void on(std::string part, Answer answer) { state_.lock()->rules.emplace_back(std::move(part), std::move(answer)); }

    void prints(std::string part, const std::string& output, int status = 0) {
        on(std::move(part), [=](const Command&) { return CommandResult{status, output}; });
    }

    void fails(std::string part) { prints(std::move(part), "", 1); }

    void cannot_start(std::string part) {
        on(std::move(part), [](const Command&) { return std::nullopt; });
    }

    // The commands since the last call.
    std::vector<std::string> take_commands() { return std::exchange(state_.lock()->commands, {}); }

    std::optional<CommandResult> run(const Command& command) override {
        const Answer answer = record(join(command.argv, " "));
        return answer ? answer(command) : CommandResult{};
    }

private:
    struct State {
        std::vector<std::pair<std::string, Answer>> rules;
        std::vector<std::string> commands;
    };

    Answer record(const std::string& line) {
        const auto state = state_.lock();
        state->commands.push_back(line);
        for (auto rule = state->rules.rbegin(); rule != state->rules.rend(); ++rule) {
            if (contains(line, rule->first)) return rule->second;
        }
        return nullptr;
    }

    Guarded<State> state_;
};

}  // namespace kelvaro
