#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace quib::test {

// The real inference server and its tiny models (random, scripted, runaway) in the folder that
// QUIB_LLAMA_DIR names; ./quib and .ci/run set it when such a folder is at hand. Tests that
// need it skip with kNoRealLlama when it is not.
inline std::optional<QString> realLlamaDir()
{
    const QString dir = qEnvironmentVariable("QUIB_LLAMA_DIR");
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/llama-server")).isExecutable())
        return std::nullopt;
    return dir;
}

inline const char* const kNoRealLlama = "no real llama-server: QUIB_LLAMA_DIR does not name a "
                                        "folder with llama-server and its tiny models";

// Copies tiny model `name` ("tiny-scripted.gguf"…) to `path`, padded with a sparse tail to
// `sizeBytes` when that is larger (the server ignores bytes after the last tensor). False when
// it could not.
inline bool placeTinyModel(const QString& name, const QString& path, qint64 sizeBytes = 0)
{
    const auto dir = realLlamaDir();
    if (!dir)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(*dir + QLatin1Char('/') + name, path))
        return false;
    QFile copy(path);
    // The source is read-only; so is the copy.
    copy.setPermissions(copy.permissions() | QFile::WriteOwner);
    return sizeBytes <= copy.size() || copy.resize(sizeBytes);
}

// A program in `folder` that starts the real server as the app asks, plus "--slots", so that
// "/slots" tells how far the server got with a request ("next_token": "n_decoded",
// "n_remain"), and without the app's API key, so that a test may ask the server directly (the
// app's requests still carry the key, which such a server ignores). Its path, or none without the
// real server.
inline std::optional<QString> slotsReportingServer(const QString& folder)
{
    const auto dir = realLlamaDir();
    if (!dir)
        return std::nullopt;
    const QString path = folder + QStringLiteral("/llama-server-slots");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    script.write(
        QStringLiteral("#!/bin/sh\nunset LLAMA_API_KEY\nexec '%1/llama-server' \"$@\" --slots\n").arg(*dir).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

} // namespace quib::test
