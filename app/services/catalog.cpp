/*
 * Holds the fixed table of models that can be downloaded and looks entries up by id. entry() turns
 * the plain literals of a row into a ModelSpec and derives its download path from owner,
 * repository and file name, so the path and the local file name cannot differ.
 */
#include "app/services/catalog.h"

namespace quib {

namespace {

ModelSpec entry(const char* id, const char* name, const char* description, const char* owner,
                const char* repo, const char* fileName, qint64 sizeBytes, double minMemoryGb)
{
    const QString file = QString::fromUtf8(fileName);
    // The three-argument arg() fills all places in one pass, so a "%" inside a name is not taken
    // for a placeholder.
    return ModelSpec{QString::fromUtf8(id),
                     QString::fromUtf8(name),
                     QString::fromUtf8(description),
                     QStringLiteral("/%1/%2/resolve/main/%3")
                         .arg(QString::fromUtf8(owner), QString::fromUtf8(repo), file),
                     file,
                     sizeBytes,
                     minMemoryGb};
}

} // namespace

QString ModelSpec::sizeLabel() const
{
    // Rounded, not cut: 4683074240 bytes are 4.36 binary gigabytes and read "4.4 GB".
    return QString::number(sizeGb(), 'f', 1) + QStringLiteral(" GB");
}

const std::array<ModelSpec, 4>& catalog()
{
    // Built at the first call and shared by later ones, so references to it stay valid. The row
    // count is part of the return type and has to change with it.
    static const std::array<ModelSpec, 4> models{
        entry("lite", "Quib Ligero", "Rápido y suave, ideal si tienes poca memoria", "Qwen",
              "Qwen2.5-1.5B-Instruct-GGUF", "qwen2.5-1.5b-instruct-q4_k_m.gguf", 1117320736, 4.0),
        entry("balanced", "Quib Equilibrado", "El mejor punto entre velocidad e inteligencia",
              "unsloth", "Qwen3-4B-Instruct-2507-GGUF", "Qwen3-4B-Instruct-2507-Q4_K_M.gguf",
              2497281120, 8.0),
        entry("power", "Quib Potente", "Entiende mejor y sigue tareas largas", "bartowski",
              "Qwen2.5-7B-Instruct-GGUF", "Qwen2.5-7B-Instruct-Q4_K_M.gguf", 4683074240, 16.0),
        entry("max", "Quib Máximo", "Si tienes mucha memoria: lo más listo", "bartowski",
              "Qwen2.5-14B-Instruct-GGUF", "Qwen2.5-14B-Instruct-Q4_K_M.gguf", 8988110976, 32.0),
    };
    return models;
}

std::optional<ModelSpec> modelById(const QString& id)
{
    for (const auto& model : catalog())
        if (model.id == id)
            return model;
    return std::nullopt;
}

} // namespace quib
