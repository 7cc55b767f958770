#pragma once
// Byte-wise percent-encoding of CP932 text. Escapes are "%" and two upper-case hex digits.

#include <string>

namespace kiboro {

class CURLEncode {
  public:
    virtual ~CURLEncode() = default;
    // Escapes every byte below 0x21, above 0x7A and the 21 reserved characters.
    std::string Encode(const std::string& in) const;
    // "+" becomes a space; "%" and at most two following bytes become one byte (a zero value is dropped).
    std::string Decode(const std::string& in) const;
};

}  // namespace kiboro
