#pragma once

// The fonts a bundle imports: registered with the toolkit's font database, for the views'
// `fontFamily`, once per file for the whole process (a reloaded script registers them again).

#include <QString>

#include <optional>

namespace fernwick::host::views {

// Main thread: registers the font file of the "file:" URL `url` (or a plain path), which the app
// expects to be known as `family`. No value when the font is known as that family; else why not
// (the file is missing or not a font, or the toolkit names its family otherwise).
[[nodiscard]] std::optional<QString> registerFont(QString const& url, QString const& family);

}
