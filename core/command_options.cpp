#include "core/command_options.h"

#include <string_view>

namespace {

int row_named(std::span<const CommandOption> table, std::string_view name) {
    for (size_t row = 0; row < table.size(); ++row) {
        if (name == table[row].name) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int row_of_short(std::span<const CommandOption> table, char name) {
    for (size_t row = 0; row < table.size(); ++row) {
        if (table[row].short_name != 0 && table[row].short_name == name) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::string needs_value(const std::string& written, const CommandOption& option) {
    return "option '" + written + "' needs a value (" + option.value + ")";
}

// "--name", "--name=value" or "--name value"; returns false (with the error set) when it
// cannot be taken. i moves past a value that is the next argument.
bool read_long(int argc, char** argv, int& i, std::span<const CommandOption> table,
               CommandArguments& out) {
    const std::string_view arg = argv[i];
    const size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    const int row = row_named(table, name);
    if (row < 0) {
        out.error = "unknown option '" + name + "'";
        return false;
    }
    const CommandOption& option = table[row];
    OptionGiven given{.option = row, .value = "", .as_written = name};
    if (option.value == nullptr) {
        if (equals != std::string_view::npos) {
            out.error = "option '" + name + "' takes no value";
            return false;
        }
    } else if (equals != std::string_view::npos) {
        given.value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
        given.value = argv[++i];
    } else {
        out.error = needs_value(name, option);
        return false;
    }
    out.options.push_back(given);
    return true;
}

// "-v", "-vv", "-o PATH" or "-oPATH".
bool read_short(int argc, char** argv, int& i, std::span<const CommandOption> table,
                CommandArguments& out) {
    const std::string_view arg = argv[i];
    for (size_t at = 1; at < arg.size(); ++at) {
        const std::string written = std::string("-") + arg[at];
        const int row = row_of_short(table, arg[at]);
        if (row < 0) {
            out.error = "unknown option '" + written + "'";
            return false;
        }
        OptionGiven given{.option = row, .value = "", .as_written = written};
        if (table[row].value == nullptr) {
            out.options.push_back(given);
            continue;
        }
        if (at + 1 < arg.size()) {
            given.value = arg.substr(at + 1);
        } else if (i + 1 < argc) {
            given.value = argv[++i];
        } else {
            out.error = needs_value(written, table[row]);
            return false;
        }
        out.options.push_back(given);
        return true;
    }
    return true;
}

} // namespace

CommandArguments read_command_arguments(int argc, char** argv,
                                        std::span<const CommandOption> table) {
    CommandArguments out;
    bool operands_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (operands_only || arg.size() < 2 || arg[0] != '-') {
            out.operands.emplace_back(arg);
        } else if (arg == "--") {
            operands_only = true;
        } else if (!(arg[1] == '-' ? read_long(argc, argv, i, table, out)
                                   : read_short(argc, argv, i, table, out))) {
            return out;
        }
    }
    return out;
}

bool option_given(const CommandArguments& arguments, int option) {
    for (const OptionGiven& given : arguments.options) {
        if (given.option == option) {
            return true;
        }
    }
    return false;
}

std::string bad_value(const OptionGiven& given, const std::string& wanted) {
    return "bad value for " + given.as_written + ": '" + given.value + "' (" + wanted + ")";
}

int usage_error(std::FILE* err, const char* program, const std::string& message) {
    std::fprintf(err, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
    return USAGE_EXIT_STATUS;
}
