#pragma once

#include "support/BusScratch.h"

namespace marlix::test {

class LocalCa;

class NatsScratch final : public BusScratch
{
public:
    // With an authority's server certificate it takes TLS connections only (tls://).
    explicit NatsScratch(const LocalCa* tls = nullptr);

    bool publishRaw(const QByteArray& channel, const QByteArray& message) const override;

private:
    QStringList arguments(const QString& folder) const override;

    const LocalCa* m_tls;
};

} // namespace marlix::test
