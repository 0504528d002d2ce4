#include "g4_check.h"

#include <cstring>
#include <vector>

namespace {

// Run-length codes of T.4, shared by T.6: terminating codes (runs 0-63),
// make-up codes (multiples of 64) of each colour, and the make-up codes
// from 1792 that both colours share.
struct run_code {
    const char* bits;
    uint16_t run;
};

const run_code white_codes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

const run_code black_codes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

const run_code shared_makeup_codes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Every code is looked up by its next 13 bits. An entry packs the run
// (at most 2560) into its low 12 bits and the code's length above them, so
// that both tables fit the first-level cache; length 0 is no valid code
// (EOL included: in the middle of a row it ends nothing well).
constexpr unsigned lookup_bits = 13;

struct run_table {
    uint16_t entries[1u << lookup_bits] = {};

    static unsigned run(uint16_t e) { return e & 0xFFFu; }
    static unsigned length(uint16_t e) { return e >> 12; }

    template <size_t N>
    void add(const run_code (&codes)[N])
    {
        for (const run_code& c : codes) {
            const unsigned length = static_cast<unsigned>(std::strlen(c.bits));
            unsigned value = 0;
            for (unsigned k = 0; k < length; ++k)
                value = value << 1 | (c.bits[k] == '1' ? 1u : 0u);
            const unsigned free_bits = lookup_bits - length;
            for (unsigned tail = 0; tail < (1u << free_bits); ++tail)
                entries[value << free_bits | tail] = static_cast<uint16_t>(length << 12 | c.run);
        }
    }
};

struct code_tables {
    run_table white, black;
    code_tables()
    {
        white.add(white_codes);
        white.add(shared_makeup_codes);
        black.add(black_codes);
        black.add(shared_makeup_codes);
    }
};

const code_tables& tables()
{
    static const code_tables t;
    return t;
}

// The two-dimensional mode codes, looked up by their next 7 bits.
enum class mode : uint8_t { invalid, pass, horizontal, vertical };
struct mode_entry {
    mode kind = mode::invalid;
    int8_t offset = 0;  // vertical: a1 - b1
    uint8_t length = 0;
};

struct mode_table {
    mode_entry entries[128];
    mode_table()
    {
        const struct {
            const char* bits;
            mode kind;
            int8_t offset;
        } codes[] = {
            {"1", mode::vertical, 0},      {"011", mode::vertical, 1},     {"010", mode::vertical, -1},
            {"001", mode::horizontal, 0},  {"0001", mode::pass, 0},        {"000011", mode::vertical, 2},
            {"000010", mode::vertical, -2}, {"0000011", mode::vertical, 3}, {"0000010", mode::vertical, -3},
        };
        for (const auto& c : codes) {
            const unsigned length = static_cast<unsigned>(std::strlen(c.bits));
            unsigned value = 0;
            for (unsigned k = 0; k < length; ++k)
                value = value << 1 | (c.bits[k] == '1' ? 1u : 0u);
            for (unsigned tail = 0; tail < (1u << (7 - length)); ++tail)
                entries[value << (7 - length) | tail] = {c.kind, c.offset, static_cast<uint8_t>(length)};
        }
    }
};

const mode_table& modes()
{
    static const mode_table t;
    return t;
}

// Reads codes from a copy of the data with zero bytes after its end, so
// that a look-ahead never leaves the buffer (the checks against the end
// come at most a few dozen bits late). The next bits wait in a
// register, most significant first, refilled a whole word at a time;
// running past the real end is checked by the caller from `position`.
constexpr size_t padding = 32;

class bit_reader {
public:
    explicit bit_reader(const uint8_t* padded) : next_(padded) { refill(); }

    // The next `bits` (1 to 32) bits.
    uint32_t peek(unsigned bits) const { return static_cast<uint32_t>(buffer_ >> (64 - bits)); }
    void skip(unsigned bits)
    {
        buffer_ <<= bits;
        count_ -= bits;
        position += bits;
        if (count_ < 32)
            refill();
    }

    uint64_t position = 0;

private:
    // Tops the register up to at least 56 bits. The bytes loaded past those
    // kept are the data's next bits too, so loading them again later only
    // puts the same bits in the same places.
    void refill()
    {
        uint64_t word = 0;
        std::memcpy(&word, next_, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        buffer_ |= word >> count_;
        const unsigned bytes = (63 - count_) >> 3;
        next_ += bytes;
        count_ += bytes * 8;
    }

    const uint8_t* next_;
    uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

// One run of the given colour: make-up codes, then a terminating code.
// False for an invalid code or a run beyond `limit`.
inline bool read_run(bit_reader& in, const run_table& table, uint32_t limit, uint64_t end_bits, uint32_t& run)
{
    run = 0;
    for (;;) {
        const uint16_t e = table.entries[in.peek(lookup_bits)];
        const unsigned length = run_table::length(e);
        if (length == 0)
            return false;
        in.skip(length);
        run += run_table::run(e);
        if (run > limit || in.position > end_bits)
            return false;
        if (run_table::run(e) < 64)
            return true;
    }
}

uint8_t reversed_bits(uint8_t b)
{
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

bool vrx_g4_sound(const uint8_t* data, size_t size, uint32_t width, uint32_t rows, bool lsb_first,
                  vrx_g4_row_observer observer, void* context)
{
    // Wider rows than any scanner makes go to libtiff, which has no limit.
    constexpr uint32_t widest = 1u << 20;
    constexpr size_t largest = size_t(1) << 28;
    if (width == 0 || width > widest || rows == 0 || size == 0 || size > largest)
        return false;

    // Kept between calls for the usual strips; a rare large one gets its own.
    thread_local std::vector<uint8_t> kept;
    thread_local std::vector<uint32_t> line_a, line_b;
    std::vector<uint8_t> large;
    std::vector<uint8_t>& padded = size <= (size_t(1) << 24) ? kept : large;
    padded.resize(size + padding);
    if (lsb_first)
        for (size_t k = 0; k < size; ++k)
            padded[k] = reversed_bits(data[k]);
    else
        std::memcpy(padded.data(), data, size);
    std::memset(padded.data() + size, 0, padding);

    // Changing elements of the reference and the coding line, each ending
    // in sentinels at the width that every look-up stops at.
    constexpr size_t sentinels = 4;
    line_a.assign(size_t(width) + 2 + sentinels, width);
    line_b.assign(size_t(width) + 2 + sentinels, width);
    uint32_t* ref = line_a.data();
    uint32_t* cur = line_b.data();

    const code_tables& t = tables();
    const mode_table& m = modes();
    const uint64_t end_bits = uint64_t(size) * 8;
    bit_reader in(padded.data());
    const int64_t w = width;

    for (uint32_t row = 0; row < rows; ++row) {
        // a0 starts before the first pixel; b1 is ref[j]: the first change
        // on the reference line right of a0 whose colour is opposite a0's
        // (even entries turn black, odd ones white; colour 0 is white).
        int64_t a0 = -1;
        unsigned colour = 0;
        size_t j = 0;
        size_t n = 0;
        while (a0 < w) {
            // A run of V0 codes (a 1 bit each) copies the reference line's
            // changes: they rise strictly up to the width, so each V0 is
            // valid and b1 is simply the next entry. The bulk of most rows.
            const uint32_t ahead = in.peek(32);
            if (ahead >> 31 != 0) {
                const unsigned ones = ahead == 0xFFFFFFFFu ? 32u : static_cast<unsigned>(__builtin_clz(~ahead));
                unsigned taken = 0;
                uint32_t a1 = 0;
                do {
                    a1 = ref[j++];
                    cur[n++] = a1;
                    ++taken;
                } while (taken < ones && a1 < width);
                in.skip(taken);
                a0 = a1;
                colour ^= taken & 1u;
                if (in.position > end_bits || n > size_t(width) + 2)
                    return false;
                continue;
            }
            const mode_entry e = m.entries[ahead >> 25];
            if (e.kind == mode::invalid)
                return false;  // extension, end of line, or no code
            in.skip(e.length);
            if (e.kind == mode::pass) {
                const uint32_t b2 = ref[j + 1];
                if (b2 >= width)
                    return false;
                a0 = b2;
                j += 2;
            } else if (e.kind == mode::horizontal) {
                const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);
                uint32_t run1 = 0, run2 = 0;
                if (!read_run(in, colour == 0 ? t.white : t.black, width - start, end_bits, run1))
                    return false;
                const uint32_t a1 = start + run1;
                if (!read_run(in, colour == 0 ? t.black : t.white, width - a1, end_bits, run2))
                    return false;
                const uint32_t a2 = a1 + run2;
                // Runs of nothing only where encoders make them: the first
                // run of a row, the last one when the row is full.
                if ((run1 == 0 && a0 >= 0) || (run2 == 0 && a1 != width))
                    return false;
                cur[n++] = a1;
                cur[n++] = a2;
                a0 = a2;
            } else {
                const int64_t a1 = int64_t(ref[j]) + e.offset;
                if (a1 <= a0 || a1 > w)
                    return false;
                cur[n++] = static_cast<uint32_t>(a1);
                a0 = a1;
                colour ^= 1;
                j = e.offset < 0 ? (j > 0 ? j - 1 : 1) : j + 1;
            }
            if (in.position > end_bits || n > size_t(width) + 2)
                return false;
            if (a0 < w)
                while (int64_t(ref[j]) <= a0)
                    j += 2;
        }
        if (a0 != w)
            return false;
        if (observer != nullptr)
            observer(context, cur, n);
        for (size_t k = 0; k < sentinels; ++k)
            cur[n + k] = width;
        uint32_t* done = cur;
        cur = ref;
        ref = done;
    }
    return true;
}
