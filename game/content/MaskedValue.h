#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>

namespace vexbolt {

// A 32-bit amount kept masked in memory, so a memory scanner searching for the plain number does not
// find it. The stored bits are the value's bits XOR a random mask that is drawn anew on every write;
// `get` always returns the real amount. Works for int and float (any 4-byte trivially copyable type).
template <typename T> class MaskedValue {
    static_assert(sizeof(T) == sizeof(uint32_t) && std::is_trivially_copyable_v<T>,
                  "MaskedValue holds 32-bit values only");

public:
    MaskedValue() { set(T{}); }
    explicit MaskedValue(T value) { set(value); }

    T get() const { return std::bit_cast<T>(noise_ ^ mask_); }
    void set(T value) {
        mask_ = nextMask();
        noise_ = std::bit_cast<uint32_t>(value) ^ mask_;
    }
    // The bits as they sit in memory (never the plain value, except by a 1 in 2^32 chance).
    uint32_t getNoise() const { return noise_; }

    MaskedValue& operator=(T value) {
        set(value);
        return *this;
    }
    // Integer amounts saturate at the ends of their range instead of wrapping round: gold near
    // the largest amount stays there rather than turning negative.
    MaskedValue& operator+=(T delta) {
        if constexpr (std::is_integral_v<T>) {
            T sum;
            set(__builtin_add_overflow(get(), delta, &sum) ? (delta > 0 ? kMax : kMin) : sum);
        } else {
            set(get() + delta);
        }
        return *this;
    }
    MaskedValue& operator-=(T delta) {
        if constexpr (std::is_integral_v<T>) {
            T difference;
            set(__builtin_sub_overflow(get(), delta, &difference) ? (delta > 0 ? kMin : kMax) : difference);
        } else {
            set(get() - delta);
        }
        return *this;
    }

private:
    static constexpr T kMax = std::numeric_limits<T>::max();
    static constexpr T kMin = std::numeric_limits<T>::lowest();

    // One generator per thread, seeded once from the system's entropy source.
    static uint32_t nextMask() {
        thread_local std::mt19937 generator{std::random_device{}()};
        uint32_t mask = 0;
        while (mask == 0) {
            mask = static_cast<uint32_t>(generator());
        }
        return mask;
    }

    uint32_t mask_ = 0;
    uint32_t noise_ = 0;
};

} // namespace vexbolt
