#include "application/FsrsFuzz.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fsrsFuzz {

std::string jsNumberToString(double x) {
    if (std::isnan(x)) return "NaN";
    if (x == 0) return "0";
    if (x < 0) return "-" + jsNumberToString(-x);
    if (std::isinf(x)) return "Infinity";
    // Shortest round-trip digits, as "d.ddde±XX"; JavaScript then lays them out by its own rule.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int k = int(digits.size());
    const int n = exponent + 1;  // x = 0.digits × 10^n
    if (k <= n && n <= 21) return digits + std::string(size_t(n - k), '0');
    if (0 < n && n <= 21) return digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    if (-6 < n && n <= 0) return "0." + std::string(size_t(-n), '0') + digits;
    const int shown = n - 1;
    std::string out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += shown < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(shown));
    return out;
}

double jsRound(double x) {
    if (!std::isfinite(x)) return x;
    const double down = std::floor(x);
    // x - floor(x) is exact for every double, so the half is judged on the true fraction.
    return x - down >= 0.5 ? down + 1 : down;
}

namespace {

// ToUint32 of a non-negative finite double, as `>>> 0` does.
double toUint32(double v) {
    const double t = std::trunc(v);
    const double m = std::fmod(t, 4294967296.0);
    return m < 0 ? m + 4294967296.0 : m;
}

class Mash {
public:
    double operator()(const std::string& data) {
        for (unsigned char c : data) {
            m_n += double(c);
            double h = 0.02519603282416938 * m_n;
            m_n = toUint32(h);
            h -= m_n;
            h *= m_n;
            m_n = toUint32(h);
            h -= m_n;
            m_n += h * 4294967296.0;
        }
        return toUint32(m_n) * 2.3283064365386963e-10;
    }

private:
    double m_n = 4022871197.0;
};

}  // namespace

double aleaFirst(const std::string& seed) {
    // The generator's first draw depends only on its first state word; the other two are mashed for the order of
    // the mash's own state, which every call advances.
    Mash mash;
    double s0 = mash(" ");
    mash(" ");
    mash(" ");
    s0 -= mash(seed);
    if (s0 < 0) s0 += 1;
    const double t = 2091639 * s0 + 2.3283064365386963e-10;  // the carry starts at 1
    // `t | 0`: t lies in [0, 2091640), where ToInt32 truncates.
    return t - std::trunc(t);
}

}  // namespace fsrsFuzz
