// SPDX-License-Identifier: MIT
#include "parse_command_line.h"

#include "help_formatter.h"
#include "print_text.h"
#include "program_arguments.h"

#include <fmt/core.h>

#include <algorithm>

// The words of CLI11 where ours say more: which option is unknown, what a
// value left out should have been.
std::string UsageMessage(const CLI::App& command, const CLI::ParseError& error) {
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !command.remaining().empty()) {
        const std::string first = command.remaining().front();
        // A lone "-" counts as an argument, not an option.
        const bool option = first.size() > 1 && first[0] == '-';
        // With a filter, even an empty one, CLI11 lists all defined commands; without one, only
        // those that were parsed.
        const bool hasCommands = !command.get_subcommands({}).empty();
        if (option)
            return fmt::format("unknown option '{}'{}", first, hasCommands ? "; options come after a command" : "");
        return fmt::format("{} '{}'", hasCommands ? "unknown command" : "unexpected argument", first);
    }
    const std::string flagOverride = " was given a disallowed flag override";
    // Recognised by CLI11's own wording, as are the cases below; a message worded otherwise falls
    // through to the last return unchanged.
    if (what.ends_with(flagOverride))
        return fmt::format("--{} takes no value", what.substr(0, what.size() - flagOverride.size()));
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        for (const CLI::Option* option : command.get_options()) {
            // empty() limits this to an option that got no value at all; other mismatches keep
            // CLI11's text.
            if (what.rfind(option->get_name() + ": ", 0) == 0 && option->empty())
                return fmt::format("{} needs a value: {}", option->get_name(), option->get_type_name());
        }
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        for (const CLI::Option* option : command.get_options()) {
            if (what == option->get_name() + " is required")
                return fmt::format("{} is missing: give {}", option->get_name(), option->get_description());
        }
    }
    return what;
}

void SetUpTool(CLI::App& app) {
    UseHelpFormatter(app);
    app.set_help_flag("-h,--help", "show this help and exit");
    // CLI11 copies these defaults into options and commands as they are added, so this has to run
    // before either. Refusing flag overrides leads to the "takes no value" message above.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
}

std::string CommandName(const CLI::App& command) {
    const CLI::App* parent = command.get_parent();
    // Climbs to the program and puts the names together on the way back.
    return parent == nullptr ? command.get_name() : CommandName(*parent) + " " + command.get_name();
}

const CLI::App& ChosenCommand(const CLI::App& app) {
    const auto chosen = app.get_subcommands();
    // Follows the first parsed command at each level until one has no parsed command below it.
    return chosen.empty() ? app : ChosenCommand(*chosen.front());
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    // CLI11 takes the words after the program's name, last first.
    std::vector<std::string> words = ProgramArguments(argc, argv);
    words.erase(words.begin());
    std::reverse(words.begin(), words.end());
    // CallForHelp is itself a ParseError, so its handler has to stand first.
    try {
        app.parse(words);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        // `acidcom NAME --help`: help is asked of a command that does not exist.
        const std::vector<std::string> words = app.remaining();
        // CLI11 reports the call for help ahead of leftover words, so without this check a
        // mistyped command would print the general help and return 0.
        if (!words.empty() && words.front()[0] != '-' && !app.get_subcommands({}).empty()) {
            Print(stderr, "{}: '{}' is no command of {}\n\n{}", app.get_name(), words.front(), app.get_name(),
                  app.help());
            return ExitUsage;
        }
        // CLI11 hands help() on to the parsed command, so this prints the help of "read" for
        // `acidcom read --help`.
        WriteOutput(app.help());
        return 0;
    } catch (const CLI::ParseError& error) {
        // Words left over belong to the command they came before: `acidcom --device X read`.
        const CLI::App* command = &ChosenCommand(app);
        // In that example read has no words left, so the search climbs to acidcom, which holds
        // "--device", and the message names acidcom.
        while (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && command->remaining().empty() &&
               command->get_parent() != nullptr)
            command = command->get_parent();
        return UsageError(CommandName(*command), UsageMessage(*command, error));
    }
}

int UsageError(const std::string& command, const std::string& message) {
    // command is repeated in the hint, so it should be the full path, as CommandName gives it.
    Print(stderr, "{}: {}\nTry '{} --help'.\n", command, message, command);
    return ExitUsage;
}
