#include "host/Promise.h"

#include "host/Json.h"
#include "platform/Log.h"

#include <execinfo.h>

#include <cstdlib>

namespace fernwick::host {

namespace {

    std::vector<std::string> captureNativeStack()
    {
        void* frames[64];
        int count = backtrace(frames, 64);
        std::vector<std::string> lines;
        // The symbol table is one malloc'd block owned by us.
        std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
        if (!symbols)
            return lines;
        lines.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            lines.emplace_back(symbols.get()[i]);
        return lines;
    }

}

Rejection makeRejection(std::optional<std::string> code, std::optional<std::string> message)
{
    return Rejection {
        .code = code ? std::move(*code) : std::string(unspecifiedErrorCode),
        .message = message ? std::move(*message) : std::string(unknownErrorMessage),
        .domain = defaultErrorDomain,
        .nativeStack = captureNativeStack(),
    };
}

void Callback::operator()(JsonText value) const
{
    if (!m_deliver)
        return;
    if (m_deliver->json) {
        m_deliver->json(std::move(value));
        return;
    }
    std::vector<Value> values;
    auto read = readJson(value.text);
    if (!read.value)
        platform::log("A module's answer is not JSON (" + read.error.describe() + "); the script receives undefined");
    values.push_back(read.value ? std::move(*read.value) : Value());
    m_deliver->values(std::move(values));
}

}
