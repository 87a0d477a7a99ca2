#pragma once

#include "app/services/secrets/secret_store.h"

namespace quib::test {

// A secret store that keeps the key in memory.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> readKey() override
    {
        ++reads;
        co_return key;
    }
    QCoro::Task<bool> writeKey(QString value) override
    {
        key = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        co_return true;
    }
    QCoro::Task<> eraseKey() override
    {
        key.reset();
        co_return;
    }
    bool keptInFile() const override { return false; }

    std::optional<QString> key;
    int reads = 0;
};

// Another's store lent to a controller, which owns what it is given.
class LentSecretStore final : public SecretStore {
public:
    explicit LentSecretStore(SecretStore& store) : store_(store) {}
    QCoro::Task<std::optional<QString>> readKey() override { return store_.readKey(); }
    QCoro::Task<bool> writeKey(QString value) override { return store_.writeKey(std::move(value)); }
    QCoro::Task<> eraseKey() override { return store_.eraseKey(); }
    bool keptInFile() const override { return store_.keptInFile(); }

private:
    SecretStore& store_;
};

} // namespace quib::test
