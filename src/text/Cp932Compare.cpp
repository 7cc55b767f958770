#include "text/Cp932Compare.h"

#include "text/Cp932.h"

namespace kiboro {
namespace {

// The value of the character at pos, and pos moved past it.
unsigned NextCharacter(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (!IsCp932LeadByte(lead) || pos == text.size()) return lead;
    return lead * 256u + static_cast<unsigned char>(text[pos++]);
}

}  // namespace

int CompareCp932(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned x = NextCharacter(a, i);
        const unsigned y = NextCharacter(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace kiboro
