#include "modules/upload/RNUpload.h"

#include "TestImages.h"
#include "fakes/FakeFilePanel.h"
#include "host/Base64.h"
#include "host/Queues.h"
#include "modules/upload/Picture.h"
#include "platform/FileDescriptor.h"
#include "support/ModuleCall.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fernwick::test {
namespace {

    using host::Value;
    using modules::RNUpload;
    using modules::TransferBuffer;

    std::optional<std::string> stringEntry(host::Object const& object, char const* key)
    {
        auto const* value = object.find(key);
        if (!value)
            return std::nullopt;
        return value->string();
    }

    class Upload : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Capture dates are read in the machine's zone; pin it so that the expected texts hold.
            if (char const* old = std::getenv("TZ"))
                m_oldZone = old;
            setenv("TZ", "Europe/Berlin", 1);
            tzset();
        }
        void TearDown() override
        {
            if (m_oldZone)
                setenv("TZ", m_oldZone->c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
        }

        std::filesystem::path file(std::string const& name) const { return m_home.path() / name; }

        // Calls a method the way the host does, from the module's own queue, and waits for its
        // answer with the main thread's event loop running.
        host::Answer call(void (RNUpload::*method)(host::Arguments, host::Promise), std::vector<Value> arguments = {})
        {
            return callAndWait(m_queue, [&](host::Promise promise) {
                (m_module.*method)(host::Arguments(std::move(arguments)), std::move(promise));
            });
        }

        // Uploads `chosen` (no value: the panel is cancelled) with the given parameters.
        host::Answer upload(std::optional<std::filesystem::path> chosen, Value parameters = {})
        {
            m_panel->answerNext(std::move(chosen));
            return call(&RNUpload::Upload, { std::move(parameters) });
        }

        // The description an upload resolved with; fails the test on a rejection.
        host::Object description(host::Answer const& answer)
        {
            auto const* value = std::get_if<Value>(&answer);
            EXPECT_TRUE(value && value->isObject()) << "the upload was rejected";
            return value && value->isObject() ? value->asObject() : host::Object();
        }

        // One Chunk call: a string, or no value when it resolved without one.
        std::optional<std::string> chunk()
        {
            auto const answer = call(&RNUpload::Chunk);
            auto const* value = std::get_if<Value>(&answer);
            EXPECT_TRUE(value) << "Chunk rejected";
            if (!value || value->isUndefined())
                return std::nullopt;
            EXPECT_TRUE(value->isString());
            return value->string();
        }

        // Fetches pieces until the empty one and joins them.
        std::string fetchAll()
        {
            std::string joined;
            for (;;) {
                auto piece = chunk();
                if (!piece || piece->empty())
                    return joined;
                EXPECT_LE(piece->size(), TransferBuffer::pieceSize);
                joined += *piece;
            }
        }

        // The content delivered by the last upload, decoded.
        std::vector<unsigned char> delivered()
        {
            std::string const text = fetchAll();
            EXPECT_EQ(text.find('\n'), std::string::npos);
            auto bytes = host::base64DecodeStrict(text);
            EXPECT_TRUE(bytes) << "the buffer does not hold Base64 text";
            return bytes.value_or(std::vector<unsigned char>());
        }

        TemporaryHome m_home;
        std::shared_ptr<FakeFilePanel> m_panel = std::make_shared<FakeFilePanel>();
        TransferBuffer m_buffer;
        RNUpload m_module { m_panel, m_buffer };
        host::SerialQueue m_queue { "RNUpload" };
        LogCapture m_log;
        std::optional<std::string> m_oldZone;
    };

    TEST_F(Upload, ImageExtensionsAreTheFourLowerCaseOnes)
    {
        EXPECT_EQ(m_module.imageExtensions(), (std::vector<std::string> { "png", "jpg", "jpeg", "heic" }));
    }

    TEST_F(Upload, PicturesAreScaledToTheCutSizeOrDeliveredUnchanged)
    {
        using modules::PictureSize;
        struct Case {
            char const* name;
            PictureSpec picture;
            Value maxWidth; // undefined: no "maxWidth" entry
            std::optional<PictureSize> scaledTo; // no value: the file's bytes, unchanged
        };
        Case const cases[] = {
            { "at.png", { 300, 200 }, 300, std::nullopt },
            { "over.png", { 301, 200 }, 300, PictureSize { 300, 199 } },
            { "portrait.jpg", { 300, 400 }, 100, PictureSize { 75, 100 } },
            { "landscape.jpeg", { 403, 302 }, 100, PictureSize { 100, 74 } },
            { "wide.jpg", { 600, 400 }, 256, PictureSize { 256, 170 } },
            { "photo.heic", { 400, 300 }, 200, PictureSize { 200, 150 } },
            { "transparent.png", { 900, 300, nullptr, 0, true }, 300, PictureSize { 300, 100 } },
            // A strip whose short side would be cut to 0 keeps one pixel.
            { "strip.png", { 4000, 3 }, 800, PictureSize { 800, 1 } },
            { "fraction.jpg", { 500, 400 }, 300.9, PictureSize { 300, 240 } },
            { "text-bound.jpg", { 500, 400 }, "300", PictureSize { 300, 240 } },
            { "no-bound.jpg", { 500, 400 }, Value(), std::nullopt },
            { "zero-bound.jpg", { 500, 400 }, 0, std::nullopt },
            { "negative-bound.jpg", { 500, 400 }, -5, std::nullopt },
            { "word-bound.jpg", { 500, 400 }, "large", std::nullopt },
            { "null-bound.jpg", { 500, 400 }, Value(host::Null {}), std::nullopt },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            auto const path = file(c.name);
            writePicture(path, c.picture);
            host::Object parameters;
            if (!c.maxWidth.isUndefined())
                parameters.set("maxWidth", c.maxWidth);

            auto const result = description(upload(path, parameters));
            std::string const extension = modules::fileNameExtension(c.name);
            EXPECT_EQ(stringEntry(result, "fileName"), c.name);
            EXPECT_EQ(stringEntry(result, "fileExtension"), extension);
            std::size_t const length = m_buffer.length().value_or(0);
            EXPECT_EQ(stringEntry(result, "fileSize"), std::to_string(length));
            EXPECT_FALSE(result.contains("fileDate"));

            auto const bytes = delivered();
            if (!c.scaledTo) {
                EXPECT_EQ(bytes, readBytes(path));
            } else {
                auto const picture = decodePicture(bytes);
                EXPECT_EQ(picture.loader, "jpegload_buffer") << "a scaled picture is always JPEG";
                EXPECT_EQ(picture.width, c.scaledTo->width);
                EXPECT_EQ(picture.height, c.scaledTo->height);
            }
        }
    }

    TEST_F(Upload, ParametersMayBeAbsent)
    {
        writePicture(file("a.png"), { 300, 200 });
        for (Value parameters : { Value(), Value(host::Null {}), Value("not an object") }) {
            auto const result = description(upload(file("a.png"), parameters));
            EXPECT_EQ(delivered(), readBytes(file("a.png")));
            EXPECT_EQ(stringEntry(result, "fileName"), "a.png");
        }
    }

    TEST_F(Upload, OnlyExactLowerCaseExtensionsMakeAPicture)
    {
        struct Case {
            char const* name;
            char const* extension;
        };
        Case const cases[] = {
            { "IMG_0001.JPG", "JPG" },
            { "Scan.Png", "Png" },
            { "photo.HEIC", "HEIC" },
            { "photo.jpg.txt", "txt" },
            { "photo", "" },
            { "photo.", "" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            // A real, dated photograph well above the bound: only its name keeps it from scaling.
            auto const path = file(c.name);
            writePicture(path, { 1200, 800, "2023:05:01 12:34:56" });
            LogCapture log;
            auto const result = description(upload(path, host::Object { { "maxWidth", 100 } }));
            EXPECT_EQ(stringEntry(result, "fileExtension"), c.extension);
            EXPECT_FALSE(result.contains("fileDate"));
            EXPECT_TRUE(log.contains("Returning Original"));
            EXPECT_FALSE(log.contains("Resizing Image"));
            EXPECT_EQ(delivered(), readBytes(path));
        }
    }

    TEST_F(Upload, CaptureDateIsReportedForPicturesWithOne)
    {
        struct Case {
            char const* name;
            PictureSpec picture;
            int maxWidth;
            std::optional<std::string> fileDate;
        };
        Case const cases[] = {
            { "dated.jpg", { 400, 300, "2023:05:01 12:34:56" }, 0, "2023-05-01T12:34:56.000+0200" },
            { "dated-scaled.jpg", { 400, 300, "2023:01:15 08:00:00" }, 200, "2023-01-15T08:00:00.000+0100" },
            { "dated.heic", { 400, 300, "2022:12:24 18:30:00" }, 100, "2022-12-24T18:30:00.000+0100" },
            { "undated.jpg", { 400, 300 }, 0, std::nullopt },
            { "placeholder.jpg", { 400, 300, "0000:00:00 00:00:00" }, 0, std::nullopt },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            writePicture(file(c.name), c.picture);
            LogCapture log;
            auto const result = description(upload(file(c.name), host::Object { { "maxWidth", c.maxWidth } }));
            EXPECT_EQ(stringEntry(result, "fileDate"), c.fileDate);
            if (c.fileDate) {
                EXPECT_TRUE(log.contains("New date string: " + *c.fileDate));
            }
            EXPECT_TRUE(log.contains("Resizing Image"));
            EXPECT_FALSE(log.contains("Returning Original"));
            (void)fetchAll();
        }
    }

    // A phone's portrait photo is stored landscape with an orientation tag; it is scaled as stored.
    TEST_F(Upload, OrientationIsNotApplied)
    {
        writePicture(file("turned.jpg"), { 800, 600, nullptr, 6 });
        description(upload(file("turned.jpg"), host::Object { { "maxWidth", 400 } }));
        auto const picture = decodePicture(delivered());
        EXPECT_EQ(picture.width, 400);
        EXPECT_EQ(picture.height, 300);
    }

    TEST_F(Upload, UndecodablePictureIsDeliveredUnchanged)
    {
        std::vector<unsigned char> garbage(5000);
        for (std::size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<unsigned char>(i * 7919 % 251);
        writeBytes(file("broken.png"), garbage);
        auto const result = description(upload(file("broken.png"), host::Object { { "maxWidth", 10 } }));
        EXPECT_FALSE(result.contains("fileDate"));
        EXPECT_EQ(stringEntry(result, "fileSize"), std::to_string(host::base64EncodedLength(garbage.size())));
        EXPECT_EQ(delivered(), garbage);
    }

    // A JPEG cut off inside the header of its scan: its size can be read, its pixels cannot.
    TEST_F(Upload, PictureThatCannotBeDrawnIsRejectedAndKeepsTheBuffer)
    {
        writePicture(file("full.jpg"), { 1000, 800 });
        auto bytes = readBytes(file("full.jpg"));
        for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
            if (bytes[i] == 0xff && bytes[i + 1] == 0xda) {
                bytes.resize(i + 2 + (std::size_t { bytes[i + 2] } << 8 | bytes[i + 3]) - 4);
                break;
            }
        }
        writeBytes(file("headers-only.jpg"), bytes);

        m_buffer.replace(TransferBuffer::Text::copyOf("cmVtYWluZGVy"));
        auto const answer = upload(file("headers-only.jpg"), host::Object { { "maxWidth", 500 } });
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_TRUE(rejection);
        EXPECT_EQ(rejection->code, "ENOENT");
        EXPECT_EQ(rejection->message, "Invalid Image");
        EXPECT_EQ(fetchAll(), "cmVtYWluZGVy");
    }

    TEST_F(Upload, CancelledPanelRejectsAndKeepsTheBuffer)
    {
        m_buffer.replace(TransferBuffer::Text::copyOf("a2VwdA=="));
        auto const answer = upload(std::nullopt);
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_TRUE(rejection);
        EXPECT_EQ(rejection->code, "ENOENT");
        EXPECT_EQ(rejection->message, "No file selected");
        EXPECT_EQ(fetchAll(), "a2VwdA==");

        auto const requests = m_panel->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, FakeFilePanel::Request::Kind::Open);
        EXPECT_TRUE(requests[0].onMainThread);
    }

    TEST_F(Upload, UnreadableFileResolvesWithNoText)
    {
        std::filesystem::create_directory(file("folder.png"));
        for (auto const& path : { file("vanished.bin"), file("vanished.jpg"), file("folder.png") }) {
            SCOPED_TRACE(path.string());
            m_buffer.replace(TransferBuffer::Text::copyOf("b2xk"));
            auto const result = description(upload(path, host::Object { { "maxWidth", 100 } }));
            EXPECT_EQ(stringEntry(result, "fileSize"), "0");
            EXPECT_EQ(m_buffer.length(), std::nullopt);
            EXPECT_EQ(chunk(), std::nullopt);
            EXPECT_EQ(chunk(), "");
        }
    }

    // A named pipe (or a device) picked in the panel is not a file to read: opening it must not wait
    // for a writer, or every later call of the module would wait behind it.
    TEST_F(Upload, NamedPipeResolvesWithNoTextWithoutWaiting)
    {
        for (auto const* name : { "pipe.bin", "pipe.png" }) {
            SCOPED_TRACE(name);
            auto const path = file(name);
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            m_panel->answerNext(path);
            std::mutex mutex;
            std::optional<host::Answer> answer;
            m_queue.async([&] {
                m_module.Upload(host::Arguments({ Value() }), host::Promise([&](host::Answer given) {
                    std::lock_guard lock(mutex);
                    answer = std::move(given);
                }));
            });
            bool const answered = pumpUntil(
                [&] {
                    std::lock_guard lock(mutex);
                    return answer.has_value();
                },
                std::chrono::seconds(5));
            if (!answered) {
                // Let the stuck open return, so that the queue can be stopped, and fail.
                platform::FileDescriptor writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
                pumpUntil([&] {
                    std::lock_guard lock(mutex);
                    return answer.has_value();
                });
                FAIL() << "the upload waited on the pipe";
            }
            std::lock_guard lock(mutex);
            EXPECT_EQ(stringEntry(description(*answer), "fileSize"), "0");
            EXPECT_EQ(chunk(), std::nullopt);
        }
    }

    TEST_F(Upload, TenByteFileGivesSixteenCharacters)
    {
        std::vector<unsigned char> const bytes { 0, 1, 2, 3, 4, 5, 6, 7, 8, 255 };
        writeBytes(file("ten.bin"), bytes);
        auto const result = description(upload(file("ten.bin")));
        EXPECT_EQ(stringEntry(result, "fileSize"), "16");
        EXPECT_EQ(stringEntry(result, "fileExtension"), "bin");
        auto const text = chunk();
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, "AAECAwQFBgcI/w==");
        EXPECT_EQ(chunk(), "");
    }

    TEST_F(Upload, ChunkBeforeAnyUploadResolvesWithoutValue)
    {
        EXPECT_EQ(chunk(), std::nullopt);
        EXPECT_EQ(chunk(), "");
    }

    // 18,750,000 bytes give 25,000,000 characters: three pieces.
    TEST_F(Upload, LargeFileArrivesInPiecesThatJoinToItsText)
    {
        std::vector<unsigned char> bytes(18'750'000);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        writeBytes(file("large.dat"), bytes);
        auto const result = description(upload(file("large.dat")));
        EXPECT_EQ(stringEntry(result, "fileSize"), "25000000");

        std::vector<std::size_t> sizes;
        std::string joined;
        for (auto piece = chunk(); piece && !piece->empty(); piece = chunk()) {
            sizes.push_back(piece->size());
            joined += *piece;
        }
        EXPECT_EQ(sizes, (std::vector<std::size_t> { 10'000'000, 10'000'000, 5'000'000 }));
        EXPECT_EQ(host::base64DecodeStrict(joined), bytes);
    }

    TEST_F(Upload, SecondUploadDropsTheRemainderAndRejectedOneKeepsIt)
    {
        std::vector<unsigned char> first(9'000'000, 0x41);
        writeBytes(file("first.dat"), first);
        writeBytes(file("second.dat"), { 's', 'e', 'c', 'o', 'n', 'd' });

        description(upload(file("first.dat")));
        auto const piece = chunk();
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->size(), 10'000'000u);

        // Cancelled: the next piece goes on where the last one stopped.
        (void)upload(std::nullopt);
        auto const rest = chunk();
        ASSERT_TRUE(rest);
        EXPECT_EQ(rest->size(), 2'000'000u);

        description(upload(file("first.dat")));
        (void)chunk();
        description(upload(file("second.dat")));
        EXPECT_EQ(chunk(), "c2Vjb25k");
        EXPECT_EQ(chunk(), "");
    }

    // The arithmetic of the cut on the sizes of real cameras' photos, without making and decoding
    // pictures of that size (the table above sends small real pictures through the whole path).
    TEST(ScaledSize, CutsEachSideToAWholeNumberInProportion)
    {
        using modules::PictureSize;
        struct Case {
            PictureSize stored;
            int bound;
            PictureSize scaled;
        };
        Case const cases[] = {
            // 12 and 24 megapixels; 3024 * (1000 / 4032) is 749.99... in double precision.
            { { 3024, 4032 }, 1000, { 749, 1000 } },
            { { 4032, 3024 }, 1000, { 1000, 750 } },
            { { 6000, 4000 }, 1024, { 1024, 682 } },
            { { 4000, 6000 }, 1024, { 682, 1024 } },
            { { 801, 600 }, 800, { 800, 599 } },
            { { 1200, 900 }, 600, { 600, 450 } },
            // Too wide, and still too tall once narrowed: both sides are cut in turn.
            { { 2000, 4000 }, 1000, { 500, 1000 } },
            // A side that would be cut to 0 keeps one pixel.
            { { 10000, 5 }, 800, { 800, 1 } },
            { { 3, 4000 }, 800, { 1, 800 } },
            { { 2147483647, 2147483647 }, 1, { 1, 1 } },
            { { 2147483647, 1 }, 2147483646, { 2147483646, 1 } },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(std::to_string(c.stored.width) + " x " + std::to_string(c.stored.height) + " under "
                + std::to_string(c.bound));
            auto const scaled = modules::scaledSize(c.stored, c.bound);
            EXPECT_EQ(scaled.width, c.scaled.width);
            EXPECT_EQ(scaled.height, c.scaled.height);
        }
    }

    TEST(UploadBound, ReadsMaxWidthAsAWholeNumber)
    {
        struct Case {
            Value parameters;
            int bound;
        };
        Case const cases[] = {
            { Value(), 0 },
            { Value(host::Null {}), 0 },
            { host::Object {}, 0 },
            { host::Object { { "maxWidth", 1024 } }, 1024 },
            { host::Object { { "maxWidth", 1023.99 } }, 1023 },
            { host::Object { { "maxWidth", -1 } }, 0 },
            { host::Object { { "maxWidth", 1e12 } }, 2147483647 },
            { host::Object { { "maxWidth", "640" } }, 640 },
            { host::Object { { "maxWidth", "640px" } }, 0 },
            { host::Object { { "maxWidth", true } }, 0 },
            { host::Object { { "maxHeight", 640 } }, 0 },
        };
        for (auto const& c : cases)
            EXPECT_EQ(modules::uploadBound(c.parameters), c.bound);
    }

}
}
