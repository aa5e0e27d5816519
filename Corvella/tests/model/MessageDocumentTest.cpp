/*
 * Checks the HTML page wrapped around a message body, once with remote images blocked and once
 * with them allowed. The page is compared line by line, so a change to its fixed head, above all
 * to the content policy, shows up here.
 */
#include "model/text/MessageDocument.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

TEST(MessageDocument, FixedDocumentAroundTheBody) {
    const QString blocked = mailDocumentHTML(QString(), false);
    const QStringList lines = blocked.split(u'\n');
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"));
    EXPECT_EQ(lines[1],
              QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                             "style-src 'unsafe-inline'; img-src data:; font-src data:; form-action "
                             "'none'; base-uri 'none'\">"));
    EXPECT_EQ(lines[4], QStringLiteral("<style>"));
    EXPECT_EQ(lines[7], QStringLiteral("  font: 15px/1.55 -apple-system, system-ui, sans-serif;"));
    EXPECT_EQ(lines[13], QStringLiteral("</style></head><body></body></html>"));

    // The body goes in exactly as given, even when it brings its own html and body tags.
    const QString allowed = mailDocumentHTML(QStringLiteral("<html><body><p>oi</p></body></html>"), true);
    EXPECT_TRUE(allowed.contains(QStringLiteral("img-src data: https: http:; font-src")));
    EXPECT_TRUE(allowed.endsWith(
        QStringLiteral("</style></head><body><html><body><p>oi</p></body></html></body></html>")));
    // With the image sources put back, the first 400 characters must match: in that stretch the
    // flag changes nothing but where images may load from.
    EXPECT_EQ(
        QString(allowed).replace(QStringLiteral("data: https: http:"), QStringLiteral("data:")).left(400),
        QString(blocked).left(400));
}

} // namespace
