// What std::terminate calls on Windows, in place of libstdc++'s verbose
// handler: that one spells the exception's type out through the C++ name
// demangler, which with the formatted printing it brings along is a fifth of
// this statically linked program. This one writes the same lines to standard
// error with the type's name as the compiler stores it, then aborts as that
// one does. Being part of the program, it keeps the library's from being
// linked at all.
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static bool terminating = false;
    if (terminating) {
        std::fputs("terminate called recursively\n", stderr);
        std::abort();
    }
    terminating = true;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        const char* name = type->name();
        std::fputs("terminate called after throwing an instance of '", stderr);
        std::fputs(name[0] == '*' ? name + 1 : name, stderr);
        std::fputs("'\n", stderr);
        try {
            throw;
        } catch (const std::exception& exception) {
            std::fputs("  what():  ", stderr);
            std::fputs(exception.what(), stderr);
            std::fputs("\n", stderr);
        } catch (...) {
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

} // namespace __gnu_cxx
