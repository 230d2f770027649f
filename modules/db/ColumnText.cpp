#include "modules/db/ColumnText.h"

#include "host/ValueText.h"

namespace fernwick::storage {

namespace {

    struct ColumnTextForm {
        static bool undefinedValue(std::string& out)
        {
            out += "null";
            return true;
        }
        static void boolean(bool value, std::string& out) { out += value ? '1' : '0'; }
        static bool number(double value, std::string& out)
        {
            (void)host::appendShortestDouble(value, out);
            return true;
        }
        static bool text(std::string_view text, std::string& out)
        {
            out += '"';
            for (char const c : text) {
                if (c == '"' || c == '\\')
                    out += '\\';
                out += c;
            }
            out += '"';
            return true;
        }
    };

}

void appendColumnText(host::Value const& value, std::string& out)
{
    (void)host::appendValueText<ColumnTextForm>(value, out);
}

}
