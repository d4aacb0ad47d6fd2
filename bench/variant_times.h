// SPDX-License-Identifier: MIT
// A console reporter that also keeps every run's time by operation and
// variant, for the benchmarks that print ratios after the usual table.  A
// benchmark named "op/variant/size" is kept under the key "op/size" and the
// variant's name; Finalize of a derived reporter prints what it needs from
// Rows(), in the order the keys first ran.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class VariantTimes : public benchmark::ConsoleReporter {
public:
    using Times = std::map<std::string, double>;  // CPU time by variant

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const std::size_t first = name.find('/');
            const std::size_t second = first == std::string::npos ? first : name.find('/', first + 1);
            if (second == std::string::npos) continue;
            const std::string key = name.substr(0, first) + "/" + name.substr(second + 1);
            order_.emplace(key, order_.size());
            times_[key][name.substr(first + 1, second - first - 1)] = run.GetAdjustedCPUTime();
        }
    }

protected:
    // Every key with its variants' times, in the order of the key's first run.
    std::vector<std::pair<std::string, Times*>> Rows() {
        std::vector<std::pair<std::size_t, std::string>> keys;
        for (auto& [key, index] : order_) keys.emplace_back(index, key);
        std::sort(keys.begin(), keys.end());
        std::vector<std::pair<std::string, Times*>> rows;
        for (auto& [index, key] : keys) rows.emplace_back(key, &times_[key]);
        return rows;
    }

private:
    std::map<std::string, Times> times_;
    std::map<std::string, std::size_t> order_;
};

}  // namespace bench
