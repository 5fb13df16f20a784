/*
 * Builds a configuration value's text from a string, a C string or a number, and converts that
 * text anew on every read; nothing is parsed or checked at construction.
 */
#include "Chameleon.h"

#include <climits>
#include <cstdlib>
#include <sstream>

Chameleon::Chameleon(const std::string& value) : value_(value) {}

// A null pointer is stored as the empty text rather than being handed to the string constructor.
Chameleon::Chameleon(const char* value) : value_(value != nullptr ? value : "") {}

Chameleon::Chameleon(double value) {
    std::ostringstream out;
    out << value;
    value_ = out.str();
}

int Chameleon::toInt() const {
    // strtol instead of atoi: an out-of-range text saturates instead of being
    // undefined.
    long parsed = std::strtol(value_.c_str(), nullptr, 10);
    // Example: "3000000000" is above INT_MAX and returns INT_MAX; where long is 32 bits, strtol
    // itself already saturates at LONG_MAX.
    if (parsed > INT_MAX) return INT_MAX;
    if (parsed < INT_MIN) return INT_MIN;
    return static_cast<int>(parsed);
}

double Chameleon::toDouble() const {
    return std::atof(value_.c_str());
}

char Chameleon::toChar() const {
    return value_.empty() ? '\0' : value_[0];
}
