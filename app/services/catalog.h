#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quib {

// One downloadable model. Immutable; the four instances are the constants of `catalog`.
struct ModelSpec {
    QString id;
    QString name;
    QString description;
    QString urlPath;   // "/" owner "/" repository "/resolve/main/" fileName
    QString fileName;
    qint64 sizeBytes = 0;
    double minMemoryGb = 0;
    // SHA-256 of the file (64 lower-case hexadecimal digits) when known ahead of time; empty
    // when not, and the download then relies on its https address and its exact size.
    QString sha256 = {};

    // Absolute download address on the model-hosting site `host` (Endpoints::modelHost).
    QString url(const QString& host) const { return host + urlPath; }
    // Size in binary gigabytes with one decimal: "1.0 GB".
    QString sizeLabel() const;
    double sizeGb() const { return double(sizeBytes) / 1073741824.0; }

    friend bool operator==(const ModelSpec& a, const ModelSpec& b) { return a.id == b.id; }
};

// The four models, ascending by size (the recommendation relies on the order).
const std::array<ModelSpec, 4>& catalog();

// The entry whose id equals `id` exactly; nothing for an empty or unknown id.
std::optional<ModelSpec> modelById(const QString& id);

} // namespace quib
