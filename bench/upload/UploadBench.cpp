// Measures the upload path against the command-line tools (run.sh puts them side by side):
//
//   bench_upload upload FILE [maxWidth [OUT]]
//                                        one Upload from the panel's answer to the resolved
//                                        description: seconds, peak memory, the text's length;
//                                        with OUT, the delivered content is written there
//   bench_upload chunk [characters]      fetching a text through Chunk into the script against
//                                        the engine alone making a string of the same text
//
// Results are printed as "key=value" words on one line.

#include "fakes/FakeFilePanel.h"
#include "host/Base64.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "modules/upload/RNUpload.h"
#include "platform/linux/MainLoopQt.h"

#include <JavaScriptCore/JavaScript.h>
#include <QCoreApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace fernwick;
using Clock = std::chrono::steady_clock;

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Writes the content the last upload delivered, decoded from the transfer buffer, to `output`,
// so that its picture size can be compared with the tools'.
int writeDelivered(char const* output)
{
    std::string text;
    while (auto piece = modules::TransferBuffer::shared().takePiece()) {
        if (piece->empty())
            break;
        text += *piece;
    }
    auto const bytes = host::base64DecodeStrict(text);
    if (!bytes) {
        std::fprintf(stderr, "the transfer buffer does not hold Base64 text\n");
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return out ? 0 : 1;
}

int upload(int argc, char** argv, char const* path, int maxWidth, char const* output)
{
    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    auto panel = std::make_shared<test::FakeFilePanel>();
    panel->answerNext(std::filesystem::path(path));
    modules::RNUpload module(panel, modules::TransferBuffer::shared());

    std::string fileSize = "?";
    bool rejected = false;
    host::Object parameters;
    if (maxWidth > 0)
        parameters.set("maxWidth", maxWidth);

    auto const start = Clock::now();
    // On the main thread the panel runs directly; the whole upload is synchronous here.
    module.Upload(host::Arguments({ host::Value(parameters) }), host::Promise([&](host::Answer answer) {
        if (auto const* value = std::get_if<host::Value>(&answer))
            fileSize = value->asObject().find("fileSize")->asString();
        else
            rejected = true;
    }));
    auto const elapsed = Clock::now() - start;
    std::printf("seconds=%.4f peak_kb=%ld text_length=%s rejected=%d\n", seconds(elapsed), peakKilobytes(),
        fileSize.c_str(), rejected ? 1 : 0);
    if (rejected)
        return 1;
    if (output)
        return writeDelivered(output);
    return 0;
}

// The engine alone: a string made from the same UTF-8 bytes, best of a few runs.
double engineSeconds(std::string const& text)
{
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto const start = Clock::now();
        JSStringRef string = JSStringCreateWithUTF8CString(text.c_str());
        JSValueRef value = JSValueMakeString(context, string);
        JSValueProtect(context, value);
        auto const elapsed = seconds(Clock::now() - start);
        best = std::min(best, elapsed);
        JSValueUnprotect(context, value);
        JSStringRelease(string);
    }
    JSGlobalContextRelease(context);
    return best;
}

int chunk(int argc, char** argv, std::size_t characters)
{
    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());

    std::string text(characters, 'A');
    for (std::size_t i = 0; i < characters; ++i)
        text[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7) % 64];
    double const engine = engineSeconds(text);

    host::Runtime::Options options;
    options.moduleClasses = std::vector<host::ModuleClass> { { "RNUpload", [] {
                                                                  return std::unique_ptr<host::Module>(
                                                                      std::make_unique<modules::RNUpload>(
                                                                          nullptr, modules::TransferBuffer::shared()));
                                                              } } };
    double best = 1e9;
    Clock::time_point start;
    int round = 0;
    constexpr int rounds = 5;
    options.reporter = [&](host::Value value) {
        double const elapsed = seconds(Clock::now() - start);
        auto const& report = value.asObject();
        if (report.find("length")->asDouble() != static_cast<double>(characters))
            std::fprintf(stderr, "wrong length\n");
        best = std::min(best, elapsed);
        // The reporter runs on the JS thread; the event loop to leave is the main thread's.
        host::MainQueue::async([] { QCoreApplication::exit(0); });
    };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();

    long before = 0, after = 0;
    for (round = 0; round < rounds; ++round) {
        modules::TransferBuffer::shared().replace(modules::TransferBuffer::Text::copyOf(text));
        before = currentKilobytes();
        start = Clock::now();
        runtime->evaluate(R"(
            (async () => {
                globalThis.kept = [];
                let length = 0;
                for (let i = 0; i < 3; i++) {
                    const piece = await modules.RNUpload.Chunk();
                    kept.push(piece);
                    length += piece.length;
                }
                __fernwickNative.report({ length });
            })();
        )",
            "bench");
        app.exec();
        after = currentKilobytes();
    }
    runtime->evaluate("globalThis.kept = null;", "bench");
    runtime->stop();
    runtime.reset();
    host::MainQueue::shutdown();

    double const chunkRate = static_cast<double>(characters) / best;
    double const engineRate = static_cast<double>(characters) / engine;
    std::printf("characters=%zu chunk_seconds=%.4f engine_seconds=%.4f chunk_rate_mchars=%.0f engine_rate_mchars=%.0f "
                "ratio=%.2f resident_growth_mb=%.1f\n",
        characters, best, engine, chunkRate / 1e6, engineRate / 1e6, chunkRate / engineRate,
        static_cast<double>(after - before) / 1024.0);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "upload") == 0)
        return upload(argc, argv, argv[2], argc >= 4 ? std::atoi(argv[3]) : 0, argc >= 5 ? argv[4] : nullptr);
    if (argc >= 2 && std::strcmp(argv[1], "chunk") == 0)
        return chunk(argc, argv, argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 25'000'000);
    std::fprintf(stderr, "usage: bench_upload upload FILE [maxWidth [OUT]] | chunk [characters]\n");
    return 2;
}
