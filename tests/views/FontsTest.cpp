// The fonts a bundle imports: a font file registers under its family, by its file: URL or path and
// again without harm; a missing file, one that is not a font and a family other than the
// import's are each said so.

#include "views/Fonts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using fernwick::host::views::registerFont;

TEST(Fonts, AFontRegistersUnderItsFamilyOrSaysWhyNot)
{
    QString const system = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    if (!QFile::exists(system))
        GTEST_SKIP() << "no DejaVu Serif installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto const font = folder.filePath("my fonts #1/Serif-AB12.ttf");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("my fonts #1")));
    ASSERT_TRUE(QFile::copy(system, font));
    auto const text = folder.filePath("Text.ttf");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("This is a text file, not a font.");
    }
    auto const url = QUrl::fromLocalFile(font).toString(QUrl::FullyEncoded);
    struct Case {
        char const* why;
        QString source;
        QString family;
        QString failure; // empty when it registers
    };
    Case const cases[] = {
        { "a file: URL", url, "DejaVu Serif", {} },
        { "the same file again (already registered)", url, "DejaVu Serif", {} },
        { "a plain path", font, "DejaVu Serif", {} },
        { "another family than the file's", url, "Inter",
            "The font " + font
                + " is registered as the family \"DejaVu Serif\", not \"Inter\": use \"DejaVu Serif\" as its "
                  "fontFamily" },
        { "a missing file", QUrl::fromLocalFile(folder.filePath("Gone.ttf")).toString(), "Gone",
            "The font " + folder.filePath("Gone.ttf") + " could not be registered: there is no such file" },
        { "a text file", text, "Text",
            "The font " + text + " could not be registered: it is not a font the toolkit reads" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto failure = registerFont(c.source, c.family);
        EXPECT_EQ(failure.value_or(QString()).toStdString(), c.failure.toStdString());
    }
}
