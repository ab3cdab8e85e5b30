/*
 * Wraps OpenSSL's HMAC and the kernel's random source, both answering a failure with an empty
 * array.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace platform {

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data)
{
    // Sized for OpenSSL's largest digest; length then receives the number of bytes really written.
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.constData()),
              static_cast<size_t>(data.size()), out.data(), &length))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(length));
}

QByteArray systemRandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    qsizetype got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from got until the array is full.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, size_t(bytes.size() - got), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        got += n;
    }
    return bytes;
}

} // namespace platform
