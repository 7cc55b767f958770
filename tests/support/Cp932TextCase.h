#pragma once
// The program writes its fixed Japanese texts as CP932 bytes in hexadecimal escapes, each with the
// text in a comment beside it. A table of these rows per layer checks that the bytes say what the
// comment says.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kiboro::testing_support {

struct Cp932TextCase {
    const char* name;
    std::string_view cp932;  // the constant as the program has it
    const char* utf8;        // what its comment says
};

inline std::string Cp932TextCaseName(const ::testing::TestParamInfo<Cp932TextCase>& info) {
    return info.param.name;
}

}  // namespace kiboro::testing_support
