#pragma once

#include "support/BusScratch.h"

namespace marlix::test {

class RedisScratch final : public BusScratch
{
public:
    RedisScratch();

    bool publishRaw(const QByteArray& channel, const QByteArray& message) const override;

private:
    QStringList arguments(const QString& folder) const override;
};

} // namespace marlix::test
