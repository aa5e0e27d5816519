#include "conversation/MailWebEngine.h"

#include "conversation/MailDocuments.h"
#include "conversation/MailWebController.h"
#include "conversation/PageRelease.h"

#include <QBuffer>
#include <QFile>
#include <QJSEngine>
#include <QMetaObject>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <algorithm>
#include <unistd.h>

namespace corvella::app {

namespace {

bool started = false;

// The controller reads navigation kinds as plain numbers in the engine's order.
using N = MailWebController::Navigation;
static_assert(int(N::linkClicked) == QWebEngineNavigationRequest::LinkClickedNavigation);
static_assert(int(N::typed) == QWebEngineNavigationRequest::TypedNavigation);
static_assert(int(N::formSubmitted) == QWebEngineNavigationRequest::FormSubmittedNavigation);
static_assert(int(N::backForward) == QWebEngineNavigationRequest::BackForwardNavigation);
static_assert(int(N::reload) == QWebEngineNavigationRequest::ReloadNavigation);
static_assert(int(N::other) == QWebEngineNavigationRequest::OtherNavigation);
static_assert(int(N::redirect) == QWebEngineNavigationRequest::RedirectNavigation);

// The page's side of the view. It reaches the controller only through the channel's "corvella"
// object, in the application world: the page's own world sees neither. Messages posted before the
// channel is up (the image count goes at once) wait in a queue.
const char* const measuringScript = R"JS(
(function () {
  'use strict';
  var queue = [], bridge = null;
  function post(message) { if (bridge) bridge.postMessage(message); else queue.push(message); }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.corvella;
    var waiting = queue;
    queue = [];
    for (var i = 0; i < waiting.length; i++) bridge.postMessage(waiting[i]);
  });

  var root = document.documentElement, body = document.body;
  if (!root || !body) return;
  function force(element, name, value) { element.style.setProperty(name, value, 'important'); }
  // Sizes that follow the window would feed back into the card's height.
  [root, body].forEach(function (element) {
    force(element, 'height', 'auto');
    force(element, 'min-height', '0');
    force(element, 'max-height', 'none');
  });
  force(body, 'box-sizing', 'border-box');
  // The view draws a band of the page, scrolled to the band's top: the page must stay exactly there.
  // Scroll anchoring would move it when an image above the band loads, and focus can scroll it; any
  // such move is undone.
  force(root, 'overflow-anchor', 'none');
  force(body, 'overflow-anchor', 'none');
  var bandTop = 0;
  function hold() {
    if (Math.abs(window.scrollY - bandTop) >= 1) window.scrollTo({top: bandTop, behavior: 'instant'});
  }
  window.corvellaScroll = function (top) { bandTop = top; hold(); };
  window.addEventListener('scroll', hold, true);

  var pending = false, measuredWidth = -1, measuredHeight = -1, viewportWidth = -1, reportedHeight = -1;
  function fit() {
    pending = false;
    var width = root.clientWidth;
    if (width <= 0) return;
    force(body, 'transform', 'none');
    force(body, 'width', width + 'px');
    var natural = Math.max(body.scrollWidth, body.offsetWidth);
    var scale = natural > width ? width / natural : 1;
    // Mail wider than the card is shrunk to its width and never scrolls sideways.
    if (scale < 1) {
      force(body, 'width', natural + 'px');
      force(body, 'transform', 'scale(' + scale + ')');
    }
    viewportWidth = width;
    measuredWidth = body.offsetWidth;
    measuredHeight = body.offsetHeight;
    var height = Math.max(1, Math.ceil(measuredHeight * scale));
    if (height !== reportedHeight) {
      reportedHeight = height;
      post({type: 'height', value: height});
    }
  }
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(fit);
  }
  function linkOf(event) {
    var target = event.target;
    if (!target || typeof target.closest !== 'function') return null;
    return target.closest('a[href]');
  }
  function click(event) {
    var link = linkOf(event);
    if (!link) return;
    event.preventDefault();
    if (event.type === 'auxclick' && event.button !== 1) return;
    post({type: 'link', href: link.getAttribute('href') || '', text: link.textContent || ''});
  }
  document.addEventListener('click', click, true);
  document.addEventListener('auxclick', click, true);
  document.addEventListener('mouseover', function (event) {
    var link = linkOf(event);
    post({type: 'hover', href: link ? link.getAttribute('href') : null});
  }, true);
  document.addEventListener('mouseleave', function () { post({type: 'hover', href: null}); });
  // The viewport's height changes each time the card applies a height: only a new width or a real
  // change of the content calls for a new measurement.
  if (typeof ResizeObserver === 'function') {
    var observer = new ResizeObserver(function () {
      if (root.clientWidth !== viewportWidth || body.offsetWidth !== measuredWidth ||
          body.offsetHeight !== measuredHeight) schedule();
    });
    observer.observe(root);
    observer.observe(body);
  }
  var images = document.images, remote = 0;
  for (var i = 0; i < images.length; i++) {
    images[i].addEventListener('load', schedule);
    images[i].addEventListener('error', schedule);
    if (/^https?:/i.test(images[i].getAttribute('src') || '')) remote++;
  }
  // Backgrounds are images too, whether an element's style or the style sheet gives them: each
  // remote one counts, so the images chip and "Mostrar" cover what CSS would load.
  var elements = document.getElementsByTagName('*');
  for (var e = 0; e < elements.length; e++) {
    var found = (getComputedStyle(elements[e]).backgroundImage || '').match(/url\(\s*["']?https?:/gi);
    if (found) remote += found.length;
  }
  post({type: 'images', value: remote});
  schedule();
})();
)JS";

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QByteArray mailWebEngineFlags(const QByteArray& given, bool sandboxed) {
    QList<QByteArray> flags{
        // Every mail view would otherwise start a renderer of its own; all mail documents are one
        // site (the document scheme's one host), so they share one.
        QByteArrayLiteral("--process-per-site"),
        // The only script a mail page runs is the view's own small one: V8's lite mode (no
        // optimising compiler, feedback kept only for code that runs often) holds less memory for it.
        QByteArrayLiteral("--js-flags=--lite-mode"),
    };
    // The zygotes exist to start sandboxed renderers; without the sandbox they only hold two more
    // copies of the engine's pages for the one renderer that mail views share. Chromium allows going
    // without them only when the sandbox is off.
    if (!sandboxed)
        flags << QByteArrayLiteral("--no-zygote");
    QByteArray result = given.simplified();
    const QList<QByteArray> present = result.split(' ');
    for (const QByteArray& flag : flags) {
        const qsizetype equals = flag.indexOf('=');
        const QByteArray name = equals < 0 ? flag : flag.left(equals);
        const bool named = std::any_of(present.begin(), present.end(), [&](const QByteArray& p) {
            return p == name || p.startsWith(name + '=');
        });
        // A flag the user gave keeps the user's value.
        if (!named)
            result = (result + ' ' + flag).trimmed();
    }
    return result;
}

void startMailWebEngine() {
    QWebEngineUrlScheme scheme(mailScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);

    const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxed = geteuid() != 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") &&
                           !given.split(' ').contains(QByteArrayLiteral("--no-sandbox"));
    // The renderer's sandbox cannot start as root; only there is it switched off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", mailWebEngineFlags(given, sandboxed));
    QtWebEngineQuick::initialize();
    started = true;
}

bool mailWebEngineStarted() {
    return started;
}

QString mailPageScript() {
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channel.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channel.readAll());
    return source + QLatin1Char('\n') + QString::fromUtf8(measuringScript);
}

const QList<LockedSetting>& lockedSettings() {
    static const QList<LockedSetting> settings{
        // The page's own scripts never run; the injected script runs in its own world regardless.
        {"javascriptEnabled", false},
        {"javascriptCanOpenWindows", false},
        {"javascriptCanAccessClipboard", false},
        {"javascriptCanPaste", false},
        {"localStorageEnabled", false},
        {"pluginsEnabled", false},
        {"hyperlinkAuditingEnabled", false}, // <a ping>
        {"autoLoadIconsForPage", false},
        {"touchIconsEnabled", false},
        {"errorPageEnabled", false},
        {"webGLEnabled", false},
        {"showScrollBars", false},
        {"focusOnNavigationEnabled", false},
        {"pdfViewerEnabled", false},
        {"dnsPrefetchEnabled", false},
        {"localContentCanAccessRemoteUrls", false},
        {"localContentCanAccessFileUrls", false},
        {"navigateOnDropEnabled", false},
        {"unknownUrlSchemePolicy", 1}, // DisallowUnknownUrlSchemes
    };
    return settings;
}

void MailSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const auto document = MailDocuments::shared().find(job->requestUrl());
    if (!document || job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(document->html);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), buffer);
}

void MailRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        MailDocuments::shared().find(url).has_value())
        return;
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage && isHttp(url) &&
        MailDocuments::shared().allowsImages(info.firstPartyUrl())) {
        // The document already asks for no referrer; this makes sure none leaves.
        info.setHttpHeader(QByteArrayLiteral("Referer"), QByteArray());
        return;
    }
    info.block(true);
}

MailWebSetup* MailWebSetup::create(QQmlEngine*, QJSEngine*) {
    MailWebSetup* setup = &shared();
    // The QML engine must not delete the process-wide object.
    QJSEngine::setObjectOwnership(setup, QJSEngine::CppOwnership);
    return setup;
}

MailWebSetup& MailWebSetup::shared() {
    static MailWebSetup* setup = new MailWebSetup; // lives as long as the process
    return *setup;
}

QObject* MailWebSetup::profile() {
    if (profile_ || !mailWebEngineStarted())
        return profile_;
    profile_ = new QQuickWebEngineProfile(this); // no storage name: off the record
    profile_->setHttpCacheType(QQuickWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    profile_->cookieStore()->setCookieFilter(
        [](const QWebEngineCookieStore::FilterRequest&) { return false; });
    profile_->setUrlRequestInterceptor(new MailRequestFilter(profile_));
    profile_->installUrlSchemeHandler(mailScheme, new MailSchemeHandler(profile_));
    connect(profile_, SIGNAL(downloadRequested(QQuickWebEngineDownloadRequest*)), this,
            SLOT(cancelDownload(QQuickWebEngineDownloadRequest*)));

    QWebEngineScript script;
    script.setName(QStringLiteral("corvella"));
    script.setSourceCode(mailPageScript());
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    QObject* scripts = profile_->property("userScripts").value<QObject*>();
    if (!scripts || !QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script)))
        qWarning("mail views: the page script could not be installed");
    return profile_;
}

void MailWebSetup::lock(QObject* settings) const {
    if (!settings)
        return;
    for (const LockedSetting& s : lockedSettings())
        settings->setProperty(s.name, s.value);
}

void MailWebSetup::pageLetGo() const {
    PageRelease::shared().pageLetGo();
}

void MailWebSetup::cancelDownload(QQuickWebEngineDownloadRequest* download) {
    // The Quick request is the engine's download request (single inheritance from QObject).
    if (auto* request = qobject_cast<QWebEngineDownloadRequest*>(reinterpret_cast<QObject*>(download)))
        request->cancel();
}

} // namespace corvella::app
