#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace marlix::server {

enum class HashCost
{
    // Argon2id at 19 MiB and two passes: what every real account gets.
    Standard,
    // Libsodium's minimum, hundreds of times cheaper: only for load tests on throwaway data, where
    // the hashing would otherwise be all that is measured. Such a hash protects nothing.
    LoadTest,
};

// Argon2id password hashes in libsodium's string form, which carries its own cost: a hash verifies by
// the cost it was made with, whatever this hasher's cost. Safe to use from several threads at once.
class PasswordHasher
{
public:
    explicit PasswordHasher(HashCost cost);

    HashCost cost() const { return m_cost; }

    // Empty when the memory for the hash could not be had.
    std::optional<QByteArray> hash(QByteArrayView password) const;
    bool verify(const QByteArray& storedHash, QByteArrayView password) const;
    // Spends what verify() spends on a hash of this cost and fails: the answer for an unknown name
    // takes as long as the one for a wrong password.
    void verifyNothing(QByteArrayView password) const;
    // True for a hash of another cost than the standard while this hasher works at the standard: a
    // successful login then hashes again. A load-test hasher never asks for a cheaper hash.
    bool needsRehash(const QByteArray& storedHash) const;

private:
    HashCost m_cost;
    unsigned long long m_opsLimit;
    size_t m_memLimit;
    // A hash of a random password at this hasher's cost, for verifyNothing().
    QByteArray m_decoy;
};

} // namespace marlix::server
