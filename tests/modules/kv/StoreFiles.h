#pragma once

// An independent reader of the store's directory for the tests: Qt's JSON parser and hash, not
// the store's own code, so that the tests check the file format rather than restate it.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace fernwick::test::kv {

inline std::optional<QByteArray> fileBytes(std::filesystem::path const& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The manifest as Qt reads it; no value when the file is missing or is not a JSON object.
inline std::optional<QJsonObject> readManifest(std::filesystem::path const& storage)
{
    auto bytes = fileBytes(storage / "manifest.json");
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    auto document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The value file's name: the MD5 of all the key's UTF-8 bytes.
inline std::string md5Name(std::string const& key)
{
    QByteArray bytes(key.data(), static_cast<qsizetype>(key.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

inline QString qs(std::string const& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}
