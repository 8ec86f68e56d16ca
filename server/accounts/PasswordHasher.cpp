#include "PasswordHasher.h"

#include <stdexcept>

#include <sodium.h>

namespace marlix::server {

namespace {

constexpr unsigned long long StandardOpsLimit = 2;
constexpr size_t StandardMemLimit = size_t{19} << 20;

// libsodium reads a stored hash up to its terminating zero; anything longer than its string form is
// no hash of ours.
bool fitsHashString(const QByteArray& storedHash)
{
    return storedHash.size() < qsizetype{crypto_pwhash_STRBYTES};
}

// Never a null pointer, even for an empty password.
const char* bytesOf(QByteArrayView password)
{
    return password.isEmpty() ? "" : password.data();
}

unsigned long long lengthOf(QByteArrayView password)
{
    return static_cast<unsigned long long>(password.size());
}

} // namespace

PasswordHasher::PasswordHasher(HashCost cost)
    : m_cost(cost), m_opsLimit(cost == HashCost::Standard ? StandardOpsLimit : crypto_pwhash_OPSLIMIT_MIN),
      m_memLimit(cost == HashCost::Standard ? StandardMemLimit : crypto_pwhash_MEMLIMIT_MIN)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char secret[16];
    randombytes_buf(secret, sizeof secret);
    std::optional<QByteArray> decoy = hash(QByteArrayView(secret, sizeof secret));
    if (!decoy)
        throw std::runtime_error("no memory for a password hash");
    m_decoy = std::move(*decoy);
}

std::optional<QByteArray> PasswordHasher::hash(QByteArrayView password) const
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytesOf(password), lengthOf(password), m_opsLimit, m_memLimit) != 0)
        return std::nullopt;
    return QByteArray(out);
}

bool PasswordHasher::verify(const QByteArray& storedHash, QByteArrayView password) const
{
    return fitsHashString(storedHash) &&
           crypto_pwhash_str_verify(storedHash.constData(), bytesOf(password), lengthOf(password)) == 0;
}

void PasswordHasher::verifyNothing(QByteArrayView password) const
{
    verify(m_decoy, password);
}

bool PasswordHasher::needsRehash(const QByteArray& storedHash) const
{
    return m_cost == HashCost::Standard &&
           (!fitsHashString(storedHash) ||
            crypto_pwhash_str_needs_rehash(storedHash.constData(), m_opsLimit, m_memLimit) != 0);
}

} // namespace marlix::server
