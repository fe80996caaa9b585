// The one way the command-line host reports a problem: a message that names
// the place and the fault, and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace twopole_cli {

enum ExitStatus : int {
    Success = 0,
    Failure = 1,     // the library, the output file, the system
    UsageError = 2,  // the command line or the input data
};

class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

private:
    ExitStatus status_;
};

inline CliError usageError(const std::string& message) { return CliError(UsageError, message); }
inline CliError failure(const std::string& message) { return CliError(Failure, message); }

}  // namespace twopole_cli
