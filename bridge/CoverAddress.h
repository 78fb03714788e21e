#pragma once

#include <QString>
#include <QUrl>

namespace tarvel {

/// A cover image's address as the loader wrote it, with its parsed form for the download.
/// Addresses compare by their text: QUrl lower-cases the scheme and the host and rewrites
/// escapes, so "HTTP://Example.COM/%7Ea" and "http://example.com/~a" parse to one URL.
struct CoverAddress
{
    CoverAddress() = default;
    explicit CoverAddress(QString address) : text(std::move(address)), url(text, QUrl::StrictMode)
    {
    }

    QString text;
    QUrl url;

    friend bool operator==(const CoverAddress& a, const CoverAddress& b)
    {
        return a.text == b.text;
    }
};

} // namespace tarvel
