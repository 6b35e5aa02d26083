#pragma once
// Where the fuzzer's choices come from: a seeded generator, or the bytes of a
// libFuzzer-style input (then the sequence ends when the bytes do).
#include <cstdint>
#include <vector>

namespace com_fuzz {

class Chooser {
public:
    virtual ~Chooser() = default;
    // A value in [0, n); 0 for n == 0.
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    virtual bool Exhausted() const { return false; }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }
};

// splitmix64: small, fast, and the same sequence on every platform.
class SeededChooser : public Chooser {
public:
    explicit SeededChooser(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Below(std::uint32_t n) override {
        if (n == 0) return 0;
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<std::uint32_t>(z % n);
    }

private:
    std::uint64_t state_;
};

class ByteChooser : public Chooser {
public:
    explicit ByteChooser(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t Below(std::uint32_t n) override {
        if (n <= 1) return 0;
        std::uint32_t value = 0;
        // As many bytes as the range needs, so small choices cost one byte.
        for (std::uint32_t range = n - 1; range != 0; range >>= 8) {
            if (next_ >= bytes_.size()) {
                exhausted_ = true;
                break;
            }
            value = (value << 8) | bytes_[next_++];
        }
        return value % n;
    }
    bool Exhausted() const override { return exhausted_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t next_ = 0;
    bool exhausted_ = false;
};

}  // namespace com_fuzz
