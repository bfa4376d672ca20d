#pragma once
// The system's plain error type: a message meant for the user.
#include <stdexcept>
#include <string>

namespace quandrel {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

} // namespace quandrel
