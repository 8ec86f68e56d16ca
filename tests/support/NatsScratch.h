#pragma once

#include "support/BusScratch.h"

namespace marlix::test {

class NatsScratch final : public BusScratch
{
public:
    NatsScratch();

    bool publishRaw(const QByteArray& channel, const QByteArray& message) const override;

private:
    QStringList arguments(const QString& folder) const override;
};

} // namespace marlix::test
