#pragma once

// The web engine behind designed mail, locked down once for every mail view:
// - the document scheme, registered before the application object with no flag that widens what its
//   pages may do (not local, not secure, no CORS, CSP never ignored), served from MailDocuments;
// - one off-the-record profile shared by every mail view: no cache, no persistent cookies, a cookie
//   filter that refuses every cookie (a remote image cannot link one message to another), downloads
//   cancelled, spell check off, and the view's script injected into the application world of the
//   main frame only;
// - a request filter that lets through the view's own document, and http/https images while the
//   page that asks allows images, and refuses everything else;
// - the view settings, in one list that a test reads back.
// The rules of each view are MailWebController's; this file only wires the engine to them.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <QtQml/qqmlregistration.h>

class QQuickWebEngineProfile;
class QQuickWebEngineDownloadRequest;
// The Quick download request's header is private; its slot only needs the pointer.
Q_DECLARE_OPAQUE_POINTER(QQuickWebEngineDownloadRequest*)
class QQmlEngine;
class QJSEngine;

namespace corvella::app {

// Before the application object: registers the document scheme, sets the engine's process flags
// and starts the engine. Answers false (and mail then shows as text) when it was not called.
void startMailWebEngine();
bool mailWebEngineStarted();
// The engine's command-line flags for mail views (process sharing and memory), set in this one
// place: `given` (the environment's flags) with each mail flag it does not name added; `sandboxed`
// says whether the renderers run in the sandbox.
QByteArray mailWebEngineFlags(const QByteArray& given, bool sandboxed);

// The script injected into every mail document: the channel's client, then the measuring, link and
// image script.
QString mailPageScript();

struct LockedSetting {
    const char* name;
    QVariant value;
};
// Every view setting that mail views change from the engine's default.
const QList<LockedSetting>& lockedSettings();

class MailSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

class MailRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// What the mail view's QML reads: the shared profile and the settings lock.
class MailWebSetup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QObject* profile READ profile CONSTANT)

public:
    static MailWebSetup* create(QQmlEngine*, QJSEngine*);
    static MailWebSetup& shared();

    bool available() const { return mailWebEngineStarted(); }
    // Made on first use, after the application object.
    QObject* profile();
    // Writes the locked settings into a view's settings object.
    Q_INVOKABLE void lock(QObject* settings) const;
    // A mail page's view is being destroyed: the memory it held is handed back soon after.
    Q_INVOKABLE void pageLetGo() const;

private slots:
    void cancelDownload(QQuickWebEngineDownloadRequest* download);

private:
    MailWebSetup() = default;
    QQuickWebEngineProfile* profile_ = nullptr;
};

} // namespace corvella::app
