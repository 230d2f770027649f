#include "modules/kv/ValueDescription.h"

#include "host/Json.h"
#include "host/ValueText.h"

#include <cmath>

namespace fernwick::storage::kv {

namespace {

    struct DescriptionForm {
        static bool undefinedValue(std::string& out)
        {
            out += "undefined";
            return true;
        }
        static void boolean(bool value, std::string& out) { out += value ? "true" : "false"; }
        static bool number(double value, std::string& out)
        {
            if (!std::isfinite(value))
                out += "null";
            else if (host::appendShortestDouble(value, out))
                out += ".0";
            return true;
        }
        static bool text(std::string_view text, std::string& out)
        {
            host::appendJsonString(out, text, host::Solidus::Escaped);
            return true;
        }
    };

}

std::string describeValue(host::Value const& value)
{
    std::string out;
    (void)host::appendValueText<DescriptionForm>(value, out);
    return out;
}

}
