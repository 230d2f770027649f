#pragma once

// The answers a native method gives the script: a promise's resolve and reject, and the
// callbacks of a callback method. All of them may be called from any thread; the host carries
// the answer to the JS thread. An answer given after the script runtime has gone is dropped.

#include "host/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fernwick::host {

// The error the script's promise is rejected with.
struct Rejection {
    std::string code;
    std::string message;
    std::string domain;
    std::vector<std::string> nativeStack;

    bool operator==(Rejection const&) const = default;
};

inline constexpr char const* defaultErrorDomain = "FernwickModuleErrorDomain";
inline constexpr char const* unspecifiedErrorCode = "EUNSPECIFIED";
inline constexpr char const* unknownErrorMessage = "Unknown error from a native module";

// Builds the error record for a rejection: absent code and message take the defaults, and the
// native call stack of the calling thread is captured now.
[[nodiscard]] Rejection makeRejection(std::optional<std::string> code, std::optional<std::string> message);

using Answer = std::variant<Value, Rejection>;

class Promise {
public:
    using Deliver = std::function<void(Answer)>;

    explicit Promise(Deliver deliver)
        : m_deliver(std::make_shared<Deliver const>(std::move(deliver)))
    {
    }

    // Fulfils the script's promise; without a value the script sees undefined.
    void resolve(Value value = {}) const { (*m_deliver)(Answer(std::move(value))); }
    // Rejects the script's promise with an Error carrying code, message, domain, userInfo (null)
    // and nativeStackIOS.
    void reject(std::optional<std::string> code, std::optional<std::string> message) const
    {
        (*m_deliver)(Answer(makeRejection(std::move(code), std::move(message))));
    }

private:
    std::shared_ptr<Deliver const> m_deliver;
};

// A value written as JSON text by the module that answers with it, for large answers (a
// database query's rows): the script receives the value the text says, and no tree of host
// values is built, walked or freed on the way. The writer vouches that the text is JSON.
struct JsonText {
    std::string text;
};

// One callback of a callback method; the script's function receives the list's values as its
// arguments. Of a method's callbacks the first call wins; later calls are dropped.
class Callback {
public:
    using Deliver = std::function<void(std::vector<Value>)>;
    using DeliverJson = std::function<void(JsonText)>;

    Callback() = default;
    // `deliverJson` carries an answer given as JSON text; without it such an answer is read into
    // a host value and goes to `deliver`.
    explicit Callback(Deliver deliver, DeliverJson deliverJson = {})
        : m_deliver(std::make_shared<Delivery const>(Delivery { std::move(deliver), std::move(deliverJson) }))
    {
    }

    void operator()(std::vector<Value> values) const
    {
        if (m_deliver)
            m_deliver->values(std::move(values));
    }
    // Calls back with one value, given as JSON text.
    void operator()(JsonText value) const;
    [[nodiscard]] explicit operator bool() const { return m_deliver != nullptr; }

private:
    struct Delivery {
        Deliver values;
        DeliverJson json;
    };
    std::shared_ptr<Delivery const> m_deliver;
};

}
