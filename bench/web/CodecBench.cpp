// Runs bench/web/codec.js in Fernwick's script runtime (with the web platform's native half) and
// prints its figures as one line of JSON: CodecBench <codec.js>

#include "host/Runtime.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

using namespace fernwick;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_web_codec <codec.js>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream script;
    script << file.rdbuf();

    std::promise<std::string> figures;
    host::Runtime::Options options;
    options.reporter = [&](host::Value value) { figures.set_value(value.string().value_or("")); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    runtime->evaluate(script.str()
            + "\ntry { __fernwickNative.report(JSON.stringify(runCodecBench())); }"
              " catch (e) { __fernwickNative.report('error: ' + e); }",
        "codec.js");
    auto text = figures.get_future().get();
    runtime->stop();
    std::printf("%s\n", text.c_str());
    return text.rfind("error", 0) == 0 ? 1 : 0;
}
