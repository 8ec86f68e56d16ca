// The user record and the server statistics: a record that parses writes a text that parses to the
// same record and writes the same text again; whole numbers read only in their plain form.
#include <cmath>

#include "FuzzTarget.h"
#include "wire/VexaServerStats.h"
#include "wire/VexaUser.h"
#include "wire/VexaUtils.h"

using namespace marlix;

namespace {

// The plain decimal form of a whole number that the text reads as: no "+", no blanks, no leading zeros.
bool isPlainNumber(const QByteArray& text, qint32 value)
{
    QByteArray digits = text.startsWith('-') ? text.mid(1) : text;
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    const QByteArray canonical = (text.startsWith('-') && digits != "0" ? "-" : "") + digits;
    return QByteArray::number(value) == canonical;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);

    TVexaUser user;
    if (user.Parse(input)) {
        const QByteArray written = user.Write();
        FUZZ_CHECK(written.count('^') == TVexaUser::FieldCount);
        TVexaUser again;
        FUZZ_CHECK(again.Parse(written));
        FUZZ_CHECK(again.Write() == written);
        QByteArrayView fields(written);
        for (int field = 1; field <= TVexaUser::FieldCount; ++field) {
            const QByteArrayView token = GetToken(fields, '^');
            if (field == 10 || field == 11 || field == 15 || field == 21) {
                FUZZ_CHECK(token.size() == 23);
                FUZZ_CHECK(std::isfinite(ParseDate(token)));
            }
        }
    }

    qint32 number = 0;
    if (ParseWholeNumber(input, number))
        FUZZ_CHECK(isPlainNumber(input, number));
    else
        FUZZ_CHECK(number == 0);

    TVexaServerStats stats;
    if (stats.Parse(input)) {
        QByteArrayView counts(input);
        for (qint32 count : {stats.Count1, stats.Count2, stats.Count3, stats.Count4, stats.Count5, stats.Count6})
            FUZZ_CHECK(isPlainNumber(GetToken(counts, '`').toByteArray(), count));
    }
    return 0;
}
