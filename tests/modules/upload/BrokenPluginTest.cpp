// The upload when the picture plugin is there but cannot be loaded: pictures are refused loudly
// instead of being delivered unscaled; other files still upload.

#include "modules/upload/RNUpload.h"

#include "fakes/FakeFilePanel.h"
#include "host/Queues.h"
#include "support/ModuleCall.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>

namespace fernwick::test {
namespace {

    using host::Value;
    using modules::RNUpload;
    using modules::TransferBuffer;

    TEST(BrokenPicturePlugin, PicturesAreRejectedWithALogLineAndTheBufferKept)
    {
        TemporaryHome home;
        auto panel = std::make_shared<FakeFilePanel>();
        TransferBuffer buffer;
        RNUpload module(panel, buffer);
        host::SerialQueue queue("RNUpload");
        auto upload = [&](std::filesystem::path const& path) {
            panel->answerNext(path);
            return callAndWait(queue, [&](host::Promise promise) {
                module.Upload(host::Arguments({ Value(host::Object { { "maxWidth", 100 } }) }), std::move(promise));
            });
        };

        auto const text = home.path() / "notes.txt";
        std::ofstream(text) << "0123456789";
        auto const photo = home.path() / "photo.jpg";
        std::ofstream(photo) << "any bytes: the decoder is never reached";

        LogCapture log;
        auto const plain = upload(text);
        ASSERT_TRUE(std::holds_alternative<Value>(plain));
        EXPECT_EQ(buffer.length(), 16u);

        auto const answer = upload(photo);
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_TRUE(rejection) << "the picture was delivered without its decoder";
        EXPECT_EQ(rejection->code, "ENOENT");
        EXPECT_EQ(rejection->message, "Cannot load the picture decoder");
        EXPECT_EQ(buffer.length(), 16u);
        bool logged = false;
        for (auto const& line : log.lines())
            logged = logged || line.find("Cannot prepare the picture photo.jpg") != std::string::npos;
        EXPECT_TRUE(logged);
    }

}
}
