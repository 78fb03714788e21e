#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel::update {

/// An Ed25519 public key, 32 bytes.
class PublicKey {
public:
    /// Reads a key written as base64 of its 32 raw bytes; absent for anything else.
    static std::optional<PublicKey> fromBase64(const QString& text);

    /// True when `signature` (64 bytes) is this key's Ed25519 signature of exactly `data`.
    bool verify(const QByteArray& data, const QByteArray& signature) const;

    const QByteArray& raw() const { return m_raw; }

private:
    explicit PublicKey(QByteArray raw) : m_raw(std::move(raw)) {}
    QByteArray m_raw;
};

} // namespace tarvel::update
