// Table-driven tests: every case of a table carries a `name`. It names the
// GoogleTest case and is what a failing case prints as its parameter.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace varnolt_test {

// The last argument of INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Brought into a test file's namespace with `using varnolt_test::operator<<;`.
template <class Case, class = decltype(std::declval<const Case&>().name)>
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

} // namespace varnolt_test
