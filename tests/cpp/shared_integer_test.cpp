// SPDX-License-Identifier: MIT
// Sixteen threads share const Integers the way threads share a const
// std::shared_ptr: each copies them, destroys its copies and runs every
// operator and function on them at once.  The library counts references
// without atomics, so any change it made to a shared number's count would be
// a race (ThreadSanitizer reports it, and a plain build loses counts and
// frees numbers twice).  Each round starts from numbers no one has copied
// yet, so the threads also race to make a number's first count of owners.
//
// Every thread computes a digest of all its results; the digests must equal
// the one the main thread computed alone, and after the round every shared
// number is held by one Integer again and still outside the library's
// counting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;

constexpr int kThreads = 16;
constexpr int kRounds = 40;

// Values that reach the library's shortcuts: zero, one, minus one, operands
// that are handed back (x + 0, x % m with |x| < |m|, x >> 0), equal operands.
std::vector<Integer> SharedNumbers() {
    std::vector<Integer> numbers = {Integer(0), Integer(1), Integer(-1), Integer(7), Integer(-12)};
    numbers.emplace_back("0x1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    numbers.emplace_back("-123456789012345678901234567890123456789");
    numbers.emplace_back("170141183460469231731687303715884105727");  // 2^127 - 1, prime
    numbers.push_back(-(Integer(3) << 1500) + 12345);  // long enough to split its text over powers of the base
    return numbers;
}

struct Digest {
    uint64_t value = 0x9E3779B97F4A7C15ull;
    void Add(uint64_t v) { value = (value ^ v) * 0x100000001B3ull + (value >> 29); }
    void Add(const Integer& x) {
        Add(std::hash<Integer>{}(x));
        Add(uint64_t(x.sign() + 1));
    }
};

// Every operator and function on one pair of shared numbers.
void Exercise(const Integer& a, const Integer& b, Digest& d) {
    Integer copy = a, assigned;
    assigned = b;
    Integer moved = std::move(assigned);
    swap(copy, moved);
    d.Add(copy);
    d.Add(moved);
    d.Add(a + b);
    d.Add(a - b);
    d.Add(a * b);
    d.Add(a & b);
    d.Add(a | b);
    d.Add(a ^ b);
    d.Add(-a);
    d.Add(+a);
    d.Add(~a);
    d.Add(a << 3);
    d.Add(a << 0);
    d.Add(a >> 0);
    d.Add(a >> 5);
    d.Add(abs(a));
    d.Add(sqrt(abs(a)));
    d.Add(pow(a, 3));
    d.Add(pow(a, 0));
    d.Add(pow(a, Integer(1)));
    d.Add(gcd(a, b));
    auto [g, x, y] = egcd(a, b);
    d.Add(g);
    d.Add(x);
    d.Add(y);
    Integer t = a;
    t += b;
    t -= a;
    t *= b;
    ++t;
    t--;
    d.Add(t);
    d.Add(uint64_t(compare(a, b) > 0) + uint64_t(a == b) * 2 + uint64_t(a < 5) * 4);
    d.Add(std::hash<std::string>{}(a.to_string(10) + a.to_string(16) + a.to_string(7)));
    d.Add(a.bit_length() + a.popcount() * 131 + a.trailing_zeros() * 7);
    d.Add(uint64_t(a.to_double() * 1e-20));
    d.Add(uint64_t(a.is_probable_prime()));
    if (!b.is_zero()) {
        d.Add(a / b);
        d.Add(a % b);
        auto [q, r] = divmod(a, b);
        d.Add(q);
        d.Add(r);
        Integer u = a;
        u %= b;
        d.Add(u);
        d.Add(mod_pow(a, abs(b), b));
        d.Add(mod_pow(a, 0, b));
        try {
            d.Add(mod_inverse(a, b));
        } catch (const ostrevan::domain_error&) {
            d.Add(1);
        }
        auto [fq, fr] = divmod_floor(a, b);
        d.Add(fq);
        d.Add(fr);
    }
    d.Add(lcm(a, b));
    d.Add(hamming_distance(a, b));
    d.Add(uint64_t(kronecker(a, b) + 1));
    if (b.sign() > 0 && b.is_odd()) d.Add(uint64_t(jacobi(a, b) + 1));
}

// Every function of one shared number.
void ExerciseOne(const Integer& a, Digest& d) {
    d.Add(uint64_t(a.test_bit(3)) + uint64_t(a.test_bit(200)) * 2);
    d.Add(a.scan0(1) ^ a.scan1(1) * 3);
    d.Add(set_bit(a, 5));
    d.Add(clear_bit(a, 0));
    d.Add(flip_bit(a, 70));
    std::vector<uint8_t> bytes = a.to_bytes(), twos = a.to_signed_bytes(ostrevan::byte_order::little);
    d.Add(Integer::from_bytes(bytes.data(), bytes.size()));
    d.Add(Integer::from_signed_bytes(twos.data(), twos.size(), ostrevan::byte_order::little));
    auto [r, remainder] = root_rem(a, 3);
    d.Add(r);
    d.Add(remainder);
    d.Add(uint64_t(is_perfect_square(a)) + uint64_t(is_perfect_power(a)) * 2);
    d.Add(Integer(a.to_string(36), 36));
    d.Add(Integer(a.to_string(2), 2));
    d.Add(std::hash<std::string>{}(to_string(a, "+#30x")));
    std::istringstream in(a.to_string());
    Integer read;
    in >> read;
    d.Add(read);
    Integer small = abs(a) % 1000;
    d.Add(next_prime(small));
    d.Add(binomial(small - 500, 7));
    d.Add(ostrevan::factorial(small.to<unsigned>() % 50));
}

uint64_t RunAll(const std::vector<Integer>& numbers) {
    Digest d;
    for (const Integer& a : numbers) {
        ExerciseOne(a, d);
        for (const Integer& b : numbers) Exercise(a, b, d);
    }
    std::vector<Integer> held(numbers.begin(), numbers.end());  // copies that outlive the loop above
    held.insert(held.end(), numbers.begin(), numbers.end());
    for (const Integer& h : held) d.Add(h);
    return d.value;
}

TEST(SharedInteger, SixteenThreadsUseTheSameConstIntegersThroughEveryOperation) {
    const uint64_t expected = RunAll(SharedNumbers());
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<Integer> numbers = SharedNumbers();  // none copied yet
        std::vector<BigNumber*> objects;
        std::vector<std::size_t> owners;
        for (const Integer& x : numbers) objects.push_back(x.get()), owners.push_back(x.use_count());
        std::vector<uint64_t> digests(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                digests[i] = RunAll(numbers);
            });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) EXPECT_EQ(digests[i], expected) << "round " << round << " thread " << i;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            EXPECT_EQ(numbers[k].get(), objects[k]);
            EXPECT_EQ(numbers[k].use_count(), owners[k]) << numbers[k];
            EXPECT_EQ(numbers[k].get()->RefCount, -1) << numbers[k];
        }
    }
}

}  // namespace
