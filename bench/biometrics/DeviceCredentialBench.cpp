// Enrolment (key generation and storing in the keyring) and signing (lookup, biometric check
// answered at once by the virtual reader, signature), each as 20 single runs.

#include "modules/biometrics/DeviceCredential.h"

#include "VirtualReader.h"
#include "host/Queues.h"
#include "platform/linux/BiometricAuthenticatorFprintd.h"
#include "platform/linux/KeyStoreLibsecret.h"
#include "platform/linux/MainLoopQt.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace {

using namespace fernwick;

class FixedMachine final : public platform::MachineIdentifier {
public:
    [[nodiscard]] std::optional<std::string> identifier() const override
    {
        return "6F0C3A2E-4B1D-4C8E-9A7F-2D5E8B1C0F93";
    }
};

// Places the enrolled finger on the reader the moment the prompt shows, so the check costs what
// the machinery costs and no person's time.
class FingerOnPrompt final : public QObject {
public:
    explicit FingerOnPrompt(test::VirtualReader& reader)
        : m_reader(reader)
    {
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->objectName() == "biometricPrompt")
            m_reader.send("SCAN bench-finger");
        return false;
    }

private:
    test::VirtualReader& m_reader;
};

struct Context {
    std::unique_ptr<test::VirtualReader> reader;
    std::shared_ptr<modules::DeviceCredential> credential;
};
Context* context = nullptr;

bool settle(std::future<bool>& done)
{
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done.get();
}

bool run(std::function<void(host::Promise)> const& work)
{
    auto resolved = std::make_shared<std::promise<bool>>();
    auto done = resolved->get_future();
    host::Promise promise(
        [resolved](host::Answer answer) { resolved->set_value(std::holds_alternative<host::Value>(answer)); });
    auto task = std::async(std::launch::async, [&] { work(promise); });
    bool const ok = settle(done);
    task.wait();
    return ok;
}

void Enrol(benchmark::State& state)
{
    for (auto _ : state) {
        if (!run([](host::Promise promise) { context->credential->enroll("ada@example.com", promise); }))
            state.SkipWithError("enrolment failed");
    }
}

void Sign(benchmark::State& state)
{
    if (!run([](host::Promise promise) { context->credential->enroll("ada@example.com", promise); }))
        state.SkipWithError("enrolment failed");
    for (auto _ : state) {
        if (!run([](host::Promise promise) {
                context->credential->signChallenge("ada@example.com", "nonce-4711", promise);
            }))
            state.SkipWithError("signing failed");
    }
}

double minimum(std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); }
double maximum(std::vector<double> const& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(Enrol)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);
BENCHMARK(Sign)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    Context shared;
    shared.reader = std::make_unique<test::VirtualReader>();
    shared.reader->enroll("bench-finger");
    shared.credential = std::make_shared<modules::DeviceCredential>(std::make_shared<platform::KeyStoreLibsecret>(),
        std::make_shared<platform::BiometricAuthenticatorFprintd>(), std::make_shared<FixedMachine>());
    context = &shared;
    FingerOnPrompt finger(*shared.reader);
    app.installEventFilter(&finger);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    (void)shared.credential->deleteBiometricKey();
    context = nullptr;
    shared.reader.reset();
    host::MainQueue::shutdown();
    host::GlobalQueue::drain();
    return 0;
}
