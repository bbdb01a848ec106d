// One command-line convention for the program, its tools and the INDI driver: options from a
// table, each long ("--output") and perhaps short ("-o"); a value as "--output=PATH",
// "--output PATH", "-o PATH" or "-oPATH"; short options together ("-vv"); options before,
// between and after the operands, and "--" before operands that start with '-'. Every argument
// that cannot be taken is a usage error that names it, with one exit status.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

// The exit status of a command line that is wrong, in every program.
constexpr int USAGE_EXIT_STATUS = 2;

struct CommandOption {
    const char* name;            // "--output"
    char short_name = 0;         // 'o', or 0 for none
    const char* value = nullptr; // what its value is, for messages ("PATH"); nullptr: no value
};

struct OptionGiven {
    int option = 0; // its row in the table
    std::string value;
    std::string as_written; // "--output" or "-o", for messages about its value
};

struct CommandArguments {
    std::vector<OptionGiven> options; // in the order given
    std::vector<std::string> operands;
    std::string error; // empty when every argument was taken; else what was wrong, named
};

CommandArguments read_command_arguments(int argc, char** argv,
                                        std::span<const CommandOption> table);

// Whether the option of that row was given.
bool option_given(const CommandArguments& arguments, int option);

// "bad value for --scale: '-1' (a positive number)".
std::string bad_value(const OptionGiven& given, const std::string& wanted);

// Writes "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'." to err; returns USAGE_EXIT_STATUS.
int usage_error(std::FILE* err, const char* program, const std::string& message);
