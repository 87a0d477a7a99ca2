#pragma once

#include <QString>

#include <optional>

namespace quib {

// A key kept in a file only its user may read or write (mode 0600), for where no secret
// service answers. Written whole or not at all.
class KeyFile {
public:
    explicit KeyFile(QString path) : path_(std::move(path)) {}

    std::optional<QString> read() const;
    bool write(const QString& key) const;
    // True when no file is left.
    bool remove() const;
    bool exists() const;
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace quib
