// The form description parser must turn any text into either a description or
// a clean std::runtime_error: never a crash, a hang or another exception.
#include "ui/form_description.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ui::FormObject form =
            ui::ParseFormDescription(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)form.IntegerOr("Width", 0);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
