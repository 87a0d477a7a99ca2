// GLib's headers use "signals" as a name, which Qt's headers define as a keyword: GLib first.
#include <libsecret/secret.h>

#include "app/services/secrets/secret_service.h"

#include <dlfcn.h>

#include <mutex>

namespace quib::secret_service {

namespace {

// The few libsecret and GLib functions Quib calls, looked up when first needed.
struct Library {
    // decltype only takes the pointer type from the header and never evaluates the name, so the
    // program needs no link-time dependency on libsecret.
    decltype(&secret_service_get_sync) serviceGet = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    QString missing; // why it could not be loaded

    // An empty `missing` means that every pointer above was found. Each caller checks this before
    // using one, since after a failed load they may be null.
    bool loaded() const { return missing.isEmpty(); }
};

template <typename F> bool bind(void* handle, const char* name, F& target)
{
    target = reinterpret_cast<F>(dlsym(handle, name));
    return target != nullptr;
}

Library load()
{
    Library lib;
    // RTLD_NOW resolves the library's symbols here, so an unusable one fails at load and not in
    // the middle of a call. dlsym on this handle also searches the library's dependencies, which
    // is how the two GLib functions are found through it.
    void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        lib.missing = QString::fromLocal8Bit(dlerror());
        return lib;
    }
    const bool all = bind(handle, "secret_service_get_sync", lib.serviceGet) &&
                     bind(handle, "secret_password_store_sync", lib.store) &&
                     bind(handle, "secret_password_lookup_sync", lib.lookup) &&
                     bind(handle, "secret_password_clear_sync", lib.clear) &&
                     bind(handle, "secret_password_free", lib.freePassword) &&
                     bind(handle, "g_error_free", lib.freeError) && bind(handle, "g_object_unref", lib.unref);
    if (!all)
        lib.missing = QStringLiteral("libsecret lacks a function Quib needs");
    return lib; // the library stays loaded for the rest of the run
}

// Held by each public call from start to end, including the time the service takes to reply, so a
// second call waits for the first to return.
std::mutex& callLock()
{
    static std::mutex lock;
    return lock;
}

const Library& library()
{
    // Loaded on first use and once only. A failure is kept as well: a libsecret installed later is
    // noticed only after a restart.
    static const Library lib = load();
    return lib;
}

// One key, whatever the address: there is one own server at a time.
const SecretSchema* schema()
{
    // Static because the calls receive a pointer to it. The attribute list ends at the entry with
    // the null name. With SECRET_SCHEMA_NONE the schema's name takes part in matching, so renaming
    // it would hide a key already stored.
    static const SecretSchema s = {"org.velmora.Quib.ServerKey",
                                   SECRET_SCHEMA_NONE,
                                   {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Store, lookup and clear must all pass this same value, as it is what finds the item again.
constexpr const char* kKind = "own-server";

// Takes ownership of `error`: the message is copied before the error is freed, so the caller must
// not touch it afterwards. Null is accepted and gives a generic text.
QString takeError(const Library& lib, GError* error)
{
    if (!error)
        return QStringLiteral("unknown error");
    const QString text = QString::fromUtf8(error->message);
    lib.freeError(error);
    return text;
}

} // namespace

bool answers()
{
    std::lock_guard guard(callLock());
    const Library& lib = library();
    if (!lib.loaded())
        return false;
    GError* error = nullptr;
    SecretService* service = lib.serviceGet(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error)
            lib.freeError(error);
        return false;
    }
    // Only the fact that a session opened matters here, so the reference just obtained is given
    // back.
    lib.unref(service);
    return true;
}

std::optional<QString> lookupKey(bool& failed, QString& detail)
{
    std::lock_guard guard(callLock());
    const Library& lib = library();
    failed = !lib.loaded();
    if (failed) {
        detail = lib.missing;
        return std::nullopt;
    }
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null. A null result without an error
    // means that no key is stored, and `failed` then stays false.
    gchar* found = lib.lookup(schema(), nullptr, &error, "kind", kKind, nullptr);
    if (error) {
        failed = true;
        detail = takeError(lib, error);
    }
    if (!found)
        return std::nullopt;
    QString key = QString::fromUtf8(found);
    // The string belongs to libsecret's allocator and must go back through its own function, which
    // also wipes it, once the QString holds a copy.
    lib.freePassword(found);
    return key;
}

bool storeKey(const QString& key, QString& detail)
{
    std::lock_guard guard(callLock());
    const Library& lib = library();
    if (!lib.loaded()) {
        detail = lib.missing;
        return false;
    }
    GError* error = nullptr;
    const QByteArray secret = key.toUtf8();
    // Storing with the same attributes replaces the earlier item, so a new key needs no clear
    // before it.
    const bool ok = lib.store(schema(), SECRET_COLLECTION_DEFAULT, "Velmora Quib: clave del servidor",
                              secret.constData(), nullptr, &error, "kind", kKind, nullptr);
    if (!ok)
        detail = takeError(lib, error);
    return ok;
}

bool clearKey(QString& detail)
{
    std::lock_guard guard(callLock());
    const Library& lib = library();
    if (!lib.loaded()) {
        detail = lib.missing;
        return false;
    }
    GError* error = nullptr;
    lib.clear(schema(), nullptr, &error, "kind", kKind, nullptr);
    // The error decides, not the return value: clearing also returns false when nothing matched,
    // and erasing an absent key counts as success.
    if (error) {
        detail = takeError(lib, error);
        return false;
    }
    return true;
}

} // namespace quib::secret_service
