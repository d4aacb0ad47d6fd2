// SPDX-License-Identifier: MIT
// A C++ host: ostrevan::Integer behaves like a built-in integer that never
// overflows.  Build with any C++17 compiler and link with -lostrevan:
//
//   c++ -std=c++17 cpp_host.cpp -I include -L build -lostrevan
#include <iostream>
#include <random>

#include "ostrevan.hpp"

using ostrevan::Integer;
using namespace ostrevan::literals;

// n! by plain multiplication: every product is a new immutable number.
Integer factorial(unsigned n) {
    Integer product = 1;
    for (unsigned k = 2; k <= n; ++k) product *= k;
    return product;
}

int main() {
    // Numbers from text, machine integers and literals of any length.
    Integer a("123456789012345678901234567890");
    Integer b = 0xFFFF'FFFF'FFFF'FFFF'FFFF_big;
    std::cout << "a * b      = " << a * b << '\n';
    std::cout << "a / 97     = " << a / 97 << " remainder " << a % 97 << '\n';
    std::cout << "b in hex   = " << std::hex << std::showbase << b << std::dec << std::noshowbase << '\n';
    std::cout << "a in base 36 = " << a.to_string(36) << '\n';

    std::cout << "30!        = " << factorial(30) << '\n';

    // A Mersenne prime, and modular arithmetic modulo it.
    Integer p = pow(Integer(2), 127) - 1;
    std::cout << "2^127 - 1 is " << (p.is_probable_prime() ? "prime" : "composite") << '\n';
    Integer x = mod_pow(3, pow(Integer(10), 20), p);
    std::cout << "3^(10^20) mod p = " << x << '\n';
    std::cout << "its inverse     = " << mod_inverse(x, p) << '\n';

    // Roots, bits and doubles.
    std::cout << "sqrt(10^40) = " << sqrt(pow(Integer(10), 40)) << '\n';
    std::cout << "b has " << b.bit_length() << " bits, " << b.popcount() << " of them set\n";
    std::cout << "30! as a double = " << factorial(30).to_double() << '\n';

    // The conventions of C++'s own integers: >> floors, mod_pow is never negative.
    std::cout << "-5 >> 1 = " << (Integer(-5) >> 1) << ", mod_pow(-2, 3, 5) = " << ostrevan::mod_pow(-2, 3, 5) << '\n';

    // Number theory and the bits of two's complement.
    Integer liar("3317044064679887385961981");  // a strong pseudoprime to the prime bases up to 37
    std::cout << liar << " is " << (liar.is_probable_prime() ? "prime" : "composite") << '\n';
    std::cout << "next prime after 10^20 = " << next_prime(pow(Integer(10), 20)) << '\n';
    std::cout << "50 choose 25 = " << binomial(Integer(50), 25) << ", cube root of 10^30 = " << root(pow(Integer(10), 30), 3)
              << '\n';
    std::cout << "-12 has bit 2 " << (Integer(-12).test_bit(2) ? "set" : "clear") << ", its lowest zero above is bit "
              << Integer(-12).scan0(2) << '\n';
    std::cout << "b as bytes: " << b.to_bytes().size() << ", formatted: " << to_string(b, "#x") << '\n';

    // A random number below a bound, from a standard engine.
    std::mt19937_64 engine(2024);
    std::cout << "random below 10^30: " << random_below(pow(Integer(10), 30), engine) << '\n';

    // Errors come back as exceptions carrying the library's result code.
    try {
        std::cout << a / 0 << '\n';
    } catch (const ostrevan::error& e) {
        std::cout << "a / 0 failed: " << e.what() << " (code 0x" << std::hex << e.code() << std::dec << ")\n";
    }
    try {
        std::cout << Integer("12x") << '\n';
    } catch (const std::invalid_argument& e) {
        std::cout << "bad text: " << e.what() << '\n';
    }
    return 0;
}
