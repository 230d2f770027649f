// An Image's local sources: "data:" URIs in both encodings and "file:" paths decode or say why
// not, addresses that cannot load say so at once, and a load that is let go answers no more.
// (Sources over HTTP are in HostViewsTest.cpp, against the loopback servers.)

#include "views/ImageLoader.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace fernwick;
using host::views::ImageLoad;

namespace {

QByteArray png(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

struct Answer {
    QImage picture;
    QString error;
};

// Loads `uri` and waits for the answer; none when there was none within the wait.
std::optional<Answer> load(QString const& uri, bool& answeredAtOnce)
{
    std::optional<Answer> answer;
    auto started = ImageLoad::start(uri, [&](QImage picture, QString error) { answer = Answer { picture, error }; });
    answeredAtOnce = answer.has_value();
    EXPECT_EQ(started == nullptr, answeredAtOnce) << "a load is returned exactly when it answers later";
    test::pumpUntil([&] { return answer.has_value(); }, std::chrono::seconds(5));
    return answer;
}

}

TEST(ImageLoader, LocalSourcesDecodeOrSayWhyNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto picturePath = folder.filePath("picture.png");
    {
        QFile file(picturePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png({ 5, 4 }));
    }
    auto pictureUri = QUrl::fromLocalFile(picturePath).toString();
    auto missingUri = QUrl::fromLocalFile(folder.filePath("missing.png")).toString();
    struct Case {
        QString uri;
        QSize size; // of the picture; none when it fails
        QString error; // the start of the reason
        bool atOnce = false;
    };
    Case const cases[] = {
        { "data:image/png;base64," + QString::fromLatin1(png({ 3, 2 }).toBase64()), { 3, 2 }, {} },
        { "data:image/png," + QString::fromLatin1(png({ 2, 3 }).toPercentEncoding()), { 2, 3 }, {} },
        { "data:image/png;base64", {}, "The data: image could not be decoded: no comma before the data" },
        { "data:text/plain,hello", {}, "The data: image could not be decoded: " },
        { pictureUri, { 5, 4 }, {} },
        { missingUri, {}, "The image " + missingUri + " could not be read: " },
        { "ftp://example.com/a.png", {}, "Unsupported image source: ftp://example.com/a.png", true },
        { "http://", {}, "The image address http:// is not valid", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uri.left(60).toStdString());
        bool atOnce = false;
        auto answer = load(c.uri, atOnce);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(atOnce, c.atOnce);
        EXPECT_EQ(answer->picture.size(), c.size.isValid() ? c.size : QSize(0, 0));
        EXPECT_TRUE(answer->error.startsWith(c.error)) << answer->error.toStdString();
        EXPECT_EQ(answer->error.isEmpty(), c.error.isEmpty()) << answer->error.toStdString();
    }
}

TEST(ImageLoader, ALoadLetGoAnswersNoMore)
{
    bool answered = false;
    auto started = ImageLoad::start("data:image/png;base64," + QString::fromLatin1(png({ 3, 3 }).toBase64()),
        [&](QImage, QString) { answered = true; });
    ASSERT_NE(started, nullptr);
    started.reset();
    EXPECT_FALSE(test::pumpUntil([&] { return answered; }, std::chrono::milliseconds(300)));
}
