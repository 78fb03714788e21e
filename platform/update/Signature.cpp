/*
 * Reads an Ed25519 public key from base64 and checks signatures with it through OpenSSL. A key
 * object comes from fromBase64 with its length already checked, and verify builds fresh OpenSSL
 * objects from the raw bytes on each call, so no OpenSSL state is kept between calls.
 */
#include "Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace tarvel::update {

namespace {
constexpr qsizetype keySize = 32;
constexpr qsizetype signatureSize = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
} // namespace

std::optional<PublicKey> PublicKey::fromBase64(const QString& text)
{
    // Spaces around the key are tolerated, but an invalid character inside it fails the decoding.
    // 32 bytes take 44 characters of padded base64.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keySize)
        return std::nullopt;
    return PublicKey(decoded.decoded);
}

bool PublicKey::verify(const QByteArray& data, const QByteArray& signature) const
{
    // OpenSSL gets bare pointers with sizes, so wrong lengths are turned away first.
    if (signature.size() != signatureSize || m_raw.size() != keySize)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(m_raw.constData()),
        size_t(m_raw.size())));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest: the whole message goes to one EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Comparing with 1 matters: a mismatch gives 0, but other errors can give negative values,
    // which would count as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

} // namespace tarvel::update
