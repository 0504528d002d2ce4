// The document's date as people and scripts write it, and the reproducible
// builds' SOURCE_DATE_EPOCH.
#include "document_date.h"

#include <cstdlib>

#include "voralix_pipeline.h"

namespace voralix {

namespace {

// `count` digits at `at`, as a number; -1 when they are not all digits.
long long digits(const std::string& text, std::size_t at, std::size_t count)
{
    // Every caller passes at most 12 digits, so the running value cannot overflow a long long.
    if (at + count > text.size())
        return -1;
    long long v = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return -1;
        v = v * 10 + (text[k] - '0');
    }
    return v;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, long long m, long long d)
{
    // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023
    // here.
    y -= m <= 2;
    // Division truncates toward zero, so the 399 rounds negative years down: -1 gives era -1 and
    // yoe 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 0, 29 February gives 337 + 28 = 365.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the count at 1970-01-01, which therefore
    // gives 0.
    return era * 146097 + doe - 719468;
}

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Plain decimal seconds, optionally negative; at most 12 digits, which
// covers the years up to 9999.
bool readSeconds(const std::string& text, long long* seconds)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string body = negative ? text.substr(1) : text;
    if (body.empty() || body.size() > 12)
        return false;
    const long long v = digits(body, 0, body.size());
    // The limit is 9999-12-31T23:59:59 UTC, applied before the sign is restored, so it bounds
    // negative values too.
    if (v < 0 || v > 253402300799LL)
        return false;
    *seconds = negative ? -v : v;
    return true;
}

}  // namespace

bool readDocumentDate(const std::string& text, long long* seconds)
{
    if (!text.empty() && text[0] == '@')
        return readSeconds(text.substr(1), seconds);
    // YYYY-MM-DD[Thh:mm[:ss]][Z]
    std::string t = text;
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z') && t.size() > 10)
        t.pop_back();
    // These lengths keep every fixed index below inside the text.
    if (t.size() != 10 && t.size() != 16 && t.size() != 19)
        return false;
    const long long year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    // A failed digits() gives -1, which the range tests reject; the month must pass before it
    // indexes lengths.
    if (t[4] != '-' || t[7] != '-' || year < 0 || month < 1 || month > 12 || day < 1)
        return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0))
        return false;
    long long hour = 0, minute = 0, second = 0;
    if (t.size() > 10) {
        if (t[10] != 'T' && t[10] != 't' && t[10] != ' ')
            return false;
        hour = digits(t, 11, 2);
        minute = digits(t, 14, 2);
        if (t[13] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return false;
        if (t.size() == 19) {
            second = digits(t, 17, 2);
            // A leap second, written as 60, is refused.
            if (t[16] != ':' || second < 0 || second > 59)
                return false;
        }
    }
    *seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

bool sourceDateEpoch(long long* seconds)
{
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    // The null test must come first, as a std::string is built from value. A negative number is
    // stored before it is refused, so *seconds counts only on true.
    return value != nullptr && readSeconds(value, seconds) && *seconds >= 0;
}

}  // namespace voralix
