#include "host/app_delegate.h"

#include "host/main_window.h"

#include <QApplication>
#include <QLibrary>

namespace quib::host {

using channel::MethodReply;
using channel::Value;

AppDelegate::AppDelegate(MainWindow& window) : window_(window)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attach()
{
    if (attached_)
        return;
    attached_ = true;
    channel_ = std::make_unique<channel::MethodChannel>(messengers_.hostEnd(),
                                                        QStringLiteral("velmora_quib/native"));
    installHandlers();
    channel_->setMethodCallHandler(
        [this](const channel::MethodCall& call, const MethodReply& reply) { dispatcher_.handle(call, reply); });
}

void AppDelegate::installHandlers()
{
    Dispatcher& d = dispatcher_;
    d.on(QStringLiteral("lastApp"), [this](const Args&, const MethodReply& reply) {
        reply.success(lastExternalApp_ ? Value(*lastExternalApp_) : Value());
    });
    d.on(QStringLiteral("setOverlay"), [this](const Args& args, const MethodReply& reply) {
        const bool on = args.boolean("on", false);
        reply.success(true);
        // The change follows the reply, on the main thread.
        QMetaObject::invokeMethod(&window_, [this, on] { window_.setOverlay(on); }, Qt::QueuedConnection);
    });
    d.on(QStringLiteral("activate"), [this](const Args&, const MethodReply& reply) {
        window_.activate();
        reply.success(true);
    });
    d.on(QStringLiteral("quit"), [](const Args&, const MethodReply& reply) {
        reply.success(true);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

bool AppDelegate::loadApp(const QString& folder, QString* error)
{
    using Entry = void (*)(QWidget*, channel::BinaryMessenger*);
    QLibrary library(folder + QStringLiteral("/libApp.so"));
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    const auto entry = reinterpret_cast<Entry>(library.resolve("quib_app_main"));
    if (!entry) {
        if (error)
            *error = library.errorString();
        return false;
    }
    entry(&window_, &messengers_.appEnd());
    return true;  // the library stays loaded for the life of the process
}

void AppDelegate::reopen()
{
    sendEvent(QStringLiteral("reopen"));
}

void AppDelegate::sendEvent(const QString& method, const Value& arguments)
{
    if (channel_)
        channel_->send(method, arguments);
}

void AppDelegate::willTerminate()
{
    // Speech capture and hot keys are released here once they exist.
}

} // namespace quib::host
