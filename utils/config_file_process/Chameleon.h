// A configuration value. Every value is kept as text, whatever it was built
// from, and converted to a number, a character or a text when it is read.
#ifndef ORVO_CHAMELEON_H
#define ORVO_CHAMELEON_H

#include <string>

class Chameleon {
public:
    Chameleon() = default;
    explicit Chameleon(const std::string& value);
    explicit Chameleon(const char* value);
    // Written with the default stream formatting: 6 significant digits, no
    // trailing zeros, exponent form for very small or large magnitudes.
    explicit Chameleon(double value);

    Chameleon(const Chameleon&) = default;
    Chameleon(Chameleon&&) noexcept = default;
    Chameleon& operator=(const Chameleon&) = default;
    Chameleon& operator=(Chameleon&&) noexcept = default;

    // Leading blanks are skipped and the conversion stops at the first
    // character that cannot belong to a number; no digits gives 0.
    int toInt() const;
    double toDouble() const;
    // The first character; NUL for an empty value.
    char toChar() const;
    const std::string& toString() const { return value_; }

    operator std::string() const { return value_; }
    operator double() const { return toDouble(); }
    operator int() const { return toInt(); }
    operator char() const { return toChar(); }

private:
    std::string value_;
};

#endif  // ORVO_CHAMELEON_H
