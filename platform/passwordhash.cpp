/*
 * Turns passwords into Argon2id strings with libsodium and checks passwords against them.
 * Libsodium is made ready once, on first use. The cost chosen by setHashCost applies to every hash
 * made after it.
 */
#include "platform/passwordhash.h"

#include <sodium.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {
bool sodiumReady()
{
    // call_once runs sodium_init a single time even when threads race. If it fails, every later
    // hash is "" and every check answers false.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// Atomic so that setHashCost may be called from another thread than the one hashing.
std::atomic<HashCost> g_cost{HashCost::interactive};
} // namespace

void setHashCost(HashCost cost)
{
    g_cost = cost;
}

QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        return QString();
    QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Only the ops and memory limits change with the cost. The encoded string records them, so
    // verifyPassword needs no cost of its own.
    const bool least = g_cost == HashCost::least;
    const int rc = crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                                     least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     least ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The copy of the password is wiped whether the hash succeeded or not.
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    if (rc != 0)
        return QString();
    // The encoded string is plain ASCII, so Latin-1 keeps it byte for byte.
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    if (!sodiumReady() || !isPasswordHash(hash))
        return false;
    const QByteArray h = hash.toLatin1();
    // The stored string with its terminator must fit the library's string size, so a longer one is
    // refused before the library reads it.
    if (h.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray bytes = password.toUtf8();
    const int rc =
        crypto_pwhash_str_verify(h.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size()));
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return rc == 0;
}

bool isPasswordHash(const QString &text)
{
    return text.startsWith(QLatin1String("$argon2id$"));
}
} // namespace platform
